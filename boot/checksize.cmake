# Fails the build when FILE holds more than LIMIT bytes, and removes FILE so
# that the next build does not take it as up to date.
file(SIZE "${FILE}" size)
if(size GREATER LIMIT)
  file(REMOVE "${FILE}")
  message(FATAL_ERROR "${FILE}: the boot program has ${size} bytes; "
                      "only ${LIMIT} fit before the disk signature and the partition table")
endif()
