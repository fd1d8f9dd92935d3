# bash completion for orvane, the MBR toolkit's editor of MBR image files:
# its options and the image files (*.mbr, *.MBR) and folders.

_orvane()
{
    local cur prev words cword
    _init_completion -n : || return

    # After the word "--" every word is a file name.
    local word
    for word in "${words[@]:1:cword-1}"; do
        if [[ $word == -- ]]; then
            _filedir '@(mbr)'
            return
        fi
    done
    case $cur in
        --*)
            COMPREPLY=($(compgen -W "--help --version" -- "$cur"))
            return
            ;;
        [-/]l*:* | [-/]:*)
            # "/lang:de": the languages orvane offers.
            local name=${cur%%:*}
            COMPREPLY=($(compgen -P "$name:" -W "de en" -- "${cur#*:}"))
            __ltrim_colon_completions "$cur"
            return
            ;;
        -*)
            COMPREPLY=($(compgen -W "--help --version -lang:de -lang:en" -- "$cur"))
            __ltrim_colon_completions "$cur"
            return
            ;;
        /*/*) ;;
        /*)
            # A word with one slash may be the language option or a path: offer both.
            COMPREPLY=($(compgen -W "/lang:de /lang:en" -- "$cur"))
            __ltrim_colon_completions "$cur"
            ;;
    esac
    # The image files and folders after the options offered above (_filedir adds to them).
    _filedir '@(mbr)'
}
complete -F _orvane orvane
