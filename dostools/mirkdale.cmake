# mirkdale: the report writer and the scan as a library, the program, its tests.
add_library(scanner STATIC scanreport.cpp scanner.cpp)
target_include_directories(scanner PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(scanner PUBLIC dostools mbrcodec)

add_executable(mirkdale mirkdale_main.cpp)
target_link_libraries(mirkdale PRIVATE scanner)

mbr_add_gtest(scanner_test
  tests/scanreport_test.cpp
  tests/scanner_test.cpp
  tests/scanrun_test.cpp)
target_link_libraries(scanner_test PRIVATE scanner)
