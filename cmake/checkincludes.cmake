# Fails when a file includes a header of a folder that its own folder may not
# use, and when a folder of sources has no rule here. Run by the build
# (target include_check): cmake -DROOT=<source folder> -P checkincludes.cmake
#
# Each folder may include from its own files and from the folders named here.
# Tests and fuzzers (files below <folder>/tests and <folder>/fuzz) may also use
# the test kit. Both forms of include are read: "folder/file.h" and
# <folder/file.h> where folder is one of ours.
cmake_minimum_required(VERSION 3.25)

set(uses_mbr "")
set(uses_support "mbr")
set(uses_controls "support")
set(uses_dos "mbr")
set(uses_bios "mbr;dos")
set(uses_cli "mbr;dos;bios")
set(uses_vorstal "mbr;dos;bios;cli")
set(uses_scan "mbr;dos;bios")
set(uses_recovery "mbr;dos;bios;scan")
set(uses_mirkdale "mbr;dos;bios;cli;scan;recovery")
set(uses_boot "mbr")
set(uses_editor "mbr;support;controls")
set(uses_testkit "mbr;support;dos;bios")
set(folders mbr support controls dos bios cli vorstal scan recovery mirkdale boot editor testkit)
# Folders that hold no C++ sources of their own.
set(other_folders cmake completion docs man packaging scripts build)

set(failures "")

# Every top-level folder with sources needs a rule.
file(GLOB_RECURSE all_sources RELATIVE "${ROOT}" "${ROOT}/*.h" "${ROOT}/*.cpp")
foreach(file IN LISTS all_sources)
  if(file MATCHES "^([^/]+)/")
    set(top ${CMAKE_MATCH_1})
    if(NOT top IN_LIST folders AND NOT top IN_LIST other_folders AND NOT top MATCHES "^(\\.|build)")
      list(APPEND failures "${file}: the folder ${top}/ has no rule in cmake/checkincludes.cmake")
      list(APPEND other_folders ${top})  # one line for the folder
    endif()
  endif()
endforeach()

foreach(folder IN LISTS folders)
  file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    set(allowed ${folder} ${uses_${folder}})
    if(file MATCHES "^[^/]+/(tests|fuzz)/")
      list(APPEND allowed testkit)
    endif()
    file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+[\"<]")
    foreach(line IN LISTS includes)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]+\"([^\"]*)\"")
        set(header ${CMAKE_MATCH_1})
        if(header MATCHES "\\.moc$")
          continue()  # Qt's generated meta-object code of the file itself
        endif()
        if(NOT header MATCHES "^([^/]+)/")
          list(APPEND failures "${file}: \"${header}\" does not name its folder")
          continue()
        endif()
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]+<([^/>]+)/[^>]*>")
        # A system header (<sys/stat.h>, <nlohmann/json.hpp>) unless it names one of ours.
        if(NOT CMAKE_MATCH_1 IN_LIST folders)
          continue()
        endif()
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+<([^>]*)>.*" "\\1" header "${line}")
      else()
        continue()
      endif()
      string(REGEX MATCH "^[^/]+" used "${header}")
      if(NOT used IN_LIST allowed)
        list(APPEND failures "${file}: \"${header}\" is in ${used}/, which ${folder}/ may not use")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Includes across the allowed dependencies:\n  ${text}")
endif()
