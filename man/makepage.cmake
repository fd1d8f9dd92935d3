# Turns one scdoc source into a man page compressed as Debian ships them
# (gzip -9 without a name or time stamp, so the same source gives the same file).
#   cmake -DSCDOC=... -DGZIP=... -DIN=page.scd -DOUT=page.gz -P makepage.cmake
set(roff ${OUT}.roff)
execute_process(COMMAND ${SCDOC} INPUT_FILE ${IN} OUTPUT_FILE ${roff}
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE ${roff})
  message(FATAL_ERROR "scdoc failed on ${IN}: ${err}")
endif()
execute_process(COMMAND ${GZIP} -n -9 -c ${roff} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
file(REMOVE ${roff})
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip failed on ${roff}")
endif()
