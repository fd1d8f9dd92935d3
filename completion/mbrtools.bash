# bash completion for vorstal and mirkdale, the MBR toolkit's disk tools.
# Installed once under each program's name, so that bash-completion loads it
# for either.

# The disk numbers of the BIOS: one per entry of BIOS_DISKS, else one per
# whole disk of the machine, as the tools count them.
_mbrtools_disk_numbers()
{
    local -a disks=()
    if [[ -v BIOS_DISKS ]]; then
        IFS=: read -ra disks <<<"$BIOS_DISKS"
    else
        local d
        for d in /sys/block/*; do
            [[ -e $d ]] || continue
            case ${d##*/} in loop* | ram* | zram* | sr* | fd*) continue ;; esac
            disks+=("$d")
        done
    fi
    local i
    for ((i = 0; i < ${#disks[@]}; i++)); do
        printf '%s\n' "$i"
    done
}

# An option completed up to its "=" or ":" waits for its value.
_mbrtools_no_space_after_value()
{
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *[=:] ]] && compopt -o nospace 2>/dev/null
    return 0
}

# Completes the word being typed ($cur, after $prev, in $words) for a tool with
# the given long and short options. Returns 1 where file names are to be completed too,
# which the caller does.
_mbrtools_options()
{
    local long=$1 short=$2
    # After the word "--" every word is a file name.
    local word
    for word in "${words[@]:1:cword-1}"; do
        [[ $word == -- ]] && return 1
    done
    # "--disk=N" arrives split by _init_completion -s: prev is --disk.
    if [[ $prev == --disk ]]; then
        COMPREPLY=($(compgen -W "$(_mbrtools_disk_numbers)" -- "$cur"))
        return 0
    fi
    $split && return 0
    case $cur in
        [-/][dD]:*)
            COMPREPLY=($(compgen -P "${cur:0:3}" -W "$(_mbrtools_disk_numbers)" -- "${cur:3}"))
            __ltrim_colon_completions "$cur"
            return 0
            ;;
        --*)
            COMPREPLY=($(compgen -W "$long" -- "$cur"))
            _mbrtools_no_space_after_value
            return 0
            ;;
        -*)
            COMPREPLY=($(compgen -W "$long ${short//\//-}" -- "$cur"))
            _mbrtools_no_space_after_value
            return 0
            ;;
        /*/*) ;;
        /*)
            # A word with one slash may be an option or a path: offer both.
            COMPREPLY=($(compgen -W "$short" -- "$cur"))
            _mbrtools_no_space_after_value
            ;;
    esac
    return 1
}

_vorstal()
{
    local cur prev words cword split
    _init_completion -s -n : || return

    _mbrtools_options "--restore --table --code --disk= --version --help" \
        "/restore /table /code /d:" && return

    # A restore reads an image file (or the .UND file that undoes one, or the
    # .RED file that redoes it).
    local word
    for word in "${words[@]:1:cword-1}"; do
        if [[ $word == /restore || $word == -restore || $word == --restore ]]; then
            _filedir '@(mbr|und|red)'
            return
        fi
    done
    _filedir
}
complete -F _vorstal vorstal

_mirkdale()
{
    local cur prev words cword split
    _init_completion -s -n : || return

    _mbrtools_options "--protocol --recover --json --disk= --version --help" \
        "/p /r /d:" && return
    _filedir
}
complete -F _mirkdale mirkdale
