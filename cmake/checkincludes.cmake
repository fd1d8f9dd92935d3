# Fails when a file includes a header of a folder that its own folder may not
# use. Run by the build (target include_check): cmake -DROOT=<source folder> -P checkincludes.cmake
#
# Each folder may include from its own files and from the folders named here.
# Tests and fuzzers (files below <folder>/tests and <folder>/fuzz) may also use
# the test kit.
cmake_minimum_required(VERSION 3.25)

set(uses_mbr "")
set(uses_support "mbr")
set(uses_controls "support")
set(uses_dostools "mbr")
set(uses_boot "mbr")
set(uses_editor "mbr;support;controls")
set(uses_testkit "support;dostools")
set(folders mbr support controls dostools boot editor testkit)

set(failures "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    set(allowed ${folder} ${uses_${folder}})
    if(file MATCHES "^[^/]+/(tests|fuzz)/")
      list(APPEND allowed testkit)
    endif()
    file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]*)\".*" "\\1" header "${line}")
      if(header MATCHES "\\.moc$")
        continue()  # Qt's generated meta-object code of the file itself
      endif()
      if(NOT header MATCHES "^([^/]+)/")
        list(APPEND failures "${file}: \"${header}\" does not name its folder")
        continue()
      endif()
      set(used ${CMAKE_MATCH_1})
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
