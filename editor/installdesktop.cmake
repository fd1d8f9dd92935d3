# Installs orvane's desktop entry with an Exec line that names the installed
# program by its full path, which is known only now (cmake --install --prefix).
#   ORVANE_DESKTOP_SOURCE: the entry as kept in the sources (Exec=orvane %f)
# Where no DESTDIR stages the install, the MIME and desktop caches of the
# prefix are brought up to date, so that a file manager opens *.mbr with orvane.

get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(program "${prefix}/bin/orvane")

# The program as one argument of an Exec key, quoted as desktop entries require:
# "%" doubled; quoted, with ", `, $ and \ escaped, where it holds a reserved
# character; then every backslash doubled, since the value is a string.
set(arg "${program}")
string(REPLACE "%" "%%" arg "${arg}")
if(arg MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" arg "${arg}")
  string(REPLACE "\"" "\\\"" arg "${arg}")
  string(REPLACE "`" "\\`" arg "${arg}")
  string(REPLACE "$" "\\$" arg "${arg}")
  set(arg "\"${arg}\"")
endif()
string(REPLACE "\\" "\\\\" arg "${arg}")

file(READ "${ORVANE_DESKTOP_SOURCE}" entry)
string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=${arg} %f" entry "${entry}")
set(target "$ENV{DESTDIR}${prefix}/share/applications/orvane.desktop")
message(STATUS "Installing: ${target} (Exec=${arg} %f)")
file(WRITE "${target}" "${entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")

if("$ENV{DESTDIR}" STREQUAL "")
  find_program(update_mime update-mime-database)
  find_program(update_desktop update-desktop-database)
  if(update_mime)
    execute_process(COMMAND "${update_mime}" "${prefix}/share/mime" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
      message(STATUS "update-mime-database ${prefix}/share/mime failed (${rc})")
    endif()
  endif()
  if(update_desktop)
    execute_process(COMMAND "${update_desktop}" "${prefix}/share/applications" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
      message(STATUS "update-desktop-database ${prefix}/share/applications failed (${rc})")
    endif()
  endif()
endif()
