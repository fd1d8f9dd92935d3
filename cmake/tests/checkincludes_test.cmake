# Shows that the include check catches what it is there to catch, on a small
# copy of the tree in a scratch folder: the copy as it is passes; an include of
# orvane's window in a core file fails, in angle brackets as in quotes, through
# "..", and from a source of each extension; a new folder of sources without a
# rule fails, whatever its name begins with; a source in a folder without
# sources or outside every folder fails; build trees and .git are not read.
#   cmake -DSOURCE=<source folder> -DWORK=<scratch folder> -P checkincludes_test.cmake
cmake_minimum_required(VERSION 3.25)

set(check ${SOURCE}/cmake/checkincludes.cmake)

# A fresh copy of the shared core and orvane's headers.
function(fresh_copy)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK}/mbr ${WORK}/editor)
  file(GLOB core ${SOURCE}/mbr/*.h ${SOURCE}/mbr/*.cpp)
  file(GLOB editor ${SOURCE}/editor/*.h)
  file(COPY ${core} DESTINATION ${WORK}/mbr)
  file(COPY ${editor} DESTINATION ${WORK}/editor)
endfunction()

# Runs the check on the copy; `expected` is PASS or the text the failure must hold.
function(expect what expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${check}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "PASS")
    if(NOT code EQUAL 0)
      message(FATAL_ERROR "${what}: the check failed on a clean copy:\n${err}")
    endif()
  elseif(code EQUAL 0)
    message(FATAL_ERROR "${what}: the check passed")
  else()
    string(FIND "${err}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${what}: the failure does not say \"${expected}\":\n${err}")
    endif()
  endif()
  message(STATUS "${what}: as expected")
endfunction()

fresh_copy()
expect("the copy as it is" PASS)

foreach(form "<editor/orvanemain.h>" "\"editor/orvanemain.h\"")
  fresh_copy()
  file(READ ${WORK}/mbr/mbrimage.cpp text)
  file(WRITE ${WORK}/mbr/mbrimage.cpp "#include ${form}\n${text}")
  expect("${form} in a core file" "mbr/mbrimage.cpp: \"editor/orvanemain.h\" is in editor/, which mbr/ may not use")
endforeach()

set(bad "#include \"editor/orvanemain.h\"\n")

# Includes that climb out of the folders, quoted or in angle brackets.
foreach(form "\"mbr/../editor/orvanemain.h\"" "<mbr/../editor/orvanemain.h>" "\"../editor/orvanemain.h\""
             "\"./mbrimage.h\"" "<../editor/orvanemain.h>")
  fresh_copy()
  file(READ ${WORK}/mbr/mbrimage.cpp text)
  file(WRITE ${WORK}/mbr/mbrimage.cpp "#include ${form}\n${text}")
  string(REGEX REPLACE "^[\"<](.*)[\">]$" "\\1" header "${form}")
  expect("${form} in a core file" "mbr/mbrimage.cpp: \"${header}\" climbs out of the folders")
endforeach()

# Every extension of a C or C++ source or header is read.
foreach(ext c cc cxx hpp hh hxx)
  fresh_copy()
  file(WRITE ${WORK}/mbr/extra.${ext} "${bad}")
  expect("an include in a .${ext} file" "mbr/extra.${ext}: \"editor/orvanemain.h\" is in editor/, which mbr/ may not use")
endforeach()

# Folders of sources without a rule, whatever their names.
foreach(folder newpart build-tools buildx .hidden)
  fresh_copy()
  file(WRITE ${WORK}/${folder}/part.cpp "#include \"mbr/mbrimage.h\"\n")
  expect("a new folder ${folder}/ without a rule" "${folder}/part.cpp: the folder ${folder}/ has no rule in cmake/checkincludes.cmake")
endforeach()

fresh_copy()
file(WRITE ${WORK}/scripts/helper.cpp "${bad}")
expect("a source in a folder without sources" "scripts/helper.cpp: the folder scripts/ holds no sources by its rule")

fresh_copy()
file(WRITE ${WORK}/loose.cpp "${bad}")
expect("a source outside the folders" "loose.cpp: a source outside the folders of sources")

# A real build tree (its CMakeCache.txt) and the .git folder hold no sources of ours.
fresh_copy()
foreach(folder build out/gcc .git/modules)
  file(WRITE ${WORK}/${folder}/CMakeCache.txt "")
  file(WRITE ${WORK}/${folder}/generated/moc_window.cpp "${bad}")
endforeach()
file(REMOVE ${WORK}/.git/modules/CMakeCache.txt)
expect("build trees and .git" PASS)

file(REMOVE_RECURSE ${WORK})
