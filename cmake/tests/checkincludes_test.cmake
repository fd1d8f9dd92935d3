# Shows that the include check catches what it is there to catch, on a small
# copy of the tree in a scratch folder: the copy as it is passes; an include of
# orvane's window in a core file fails, in angle brackets as in quotes; a new
# folder of sources without a rule fails.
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

fresh_copy()
file(MAKE_DIRECTORY ${WORK}/newpart)
file(WRITE ${WORK}/newpart/newpart.cpp "#include \"mbr/mbrimage.h\"\n")
expect("a new folder without a rule" "newpart/newpart.cpp: the folder newpart/ has no rule in cmake/checkincludes.cmake")

file(REMOVE_RECURSE ${WORK})
