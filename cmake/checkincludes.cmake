# Fails when a file includes a header of a folder that its own folder may not
# use, when an include climbs out of a folder (".." or "." in its path, or a
# path from the root of the file system), when a folder of sources has no
# rule here, and when a source file lies outside the folders of sources. Run
# by the build (target include_check): cmake -DROOT=<source folder> -P checkincludes.cmake
#
# Each folder may include from its own files and from the folders named here.
# Tests and fuzzers (files below <folder>/tests and <folder>/fuzz) may also use
# the test kit. Both forms of include are read: "folder/file.h" and
# <folder/file.h> where folder is one of ours. Every C and C++ source and
# header is read, in every folder but the .git folder and build trees (a
# folder that holds a CMakeCache.txt).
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
# Folders that hold no C or C++ sources.
set(other_folders cmake completion docs man packaging scripts)

set(failures "")

set(extensions h hh hpp hxx c cc cpp cxx)
set(patterns "${ROOT}/CMakeCache.txt")  # in every folder below the root
foreach(ext IN LISTS extensions)
  list(APPEND patterns "${ROOT}/*.${ext}")
endforeach()
file(GLOB_RECURSE found RELATIVE "${ROOT}" ${patterns})

# Build trees hold generated sources and copies; they are the build's, not ours.
set(build_trees "")
foreach(file IN LISTS found)
  if(file MATCHES "^(.+)/CMakeCache\\.txt$")
    list(APPEND build_trees "${CMAKE_MATCH_1}/")
  endif()
endforeach()
set(all_sources "")
foreach(file IN LISTS found)
  if(file MATCHES "CMakeCache\\.txt$" OR file MATCHES "(^|/)\\.git/")
    continue()
  endif()
  set(in_build_tree FALSE)
  foreach(tree IN LISTS build_trees)
    string(FIND "${file}" "${tree}" at)
    if(at EQUAL 0)
      set(in_build_tree TRUE)
      break()
    endif()
  endforeach()
  if(NOT in_build_tree)
    list(APPEND all_sources "${file}")
  endif()
endforeach()

# Every source lies in a folder with a rule; the other folders hold none.
foreach(file IN LISTS all_sources)
  if(NOT file MATCHES "^([^/]+)/")
    list(APPEND failures "${file}: a source outside the folders of sources")
    continue()
  endif()
  set(top ${CMAKE_MATCH_1})
  if(top IN_LIST folders)
    list(APPEND sources_${top} "${file}")
  elseif(top IN_LIST other_folders)
    list(APPEND failures "${file}: the folder ${top}/ holds no sources by its rule in cmake/checkincludes.cmake")
  elseif(NOT top IN_LIST reported)
    list(APPEND failures "${file}: the folder ${top}/ has no rule in cmake/checkincludes.cmake")
    list(APPEND reported ${top})  # one line for the folder
  endif()
endforeach()

foreach(folder IN LISTS folders)
  foreach(file IN LISTS sources_${folder})
    set(allowed ${folder} ${uses_${folder}})
    if(file MATCHES "^[^/]+/(tests|fuzz)/")
      list(APPEND allowed testkit)
    endif()
    file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+[\"<]")
    foreach(line IN LISTS includes)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]+\"([^\"]*)\"")
        set(header ${CMAKE_MATCH_1})
        set(quoted TRUE)
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]+<([^>]*)>")
        set(header ${CMAKE_MATCH_1})
        set(quoted FALSE)
      else()
        continue()
      endif()
      if(header MATCHES "(^|/)\\.\\.?(/|$)" OR header MATCHES "^/")
        list(APPEND failures "${file}: \"${header}\" climbs out of the folders (a \"..\", \".\" or root in its path)")
        continue()
      endif()
      if(quoted)
        if(header MATCHES "\\.moc$")
          continue()  # Qt's generated meta-object code of the file itself
        endif()
        if(NOT header MATCHES "^[^/]+/")
          list(APPEND failures "${file}: \"${header}\" does not name its folder")
          continue()
        endif()
      elseif(NOT header MATCHES "^([^/]+)/" OR NOT CMAKE_MATCH_1 IN_LIST folders)
        continue()  # a system header (<vector>, <sys/stat.h>, <nlohmann/json.hpp>)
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
