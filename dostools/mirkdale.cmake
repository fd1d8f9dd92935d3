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

# Runs the built program on images made by sfdisk, mformat, mkfs.fat and mkntfs.
mbr_add_gtest(mirkdale_e2e_test tests/mirkdale_e2e_test.cpp)
target_link_libraries(mirkdale_e2e_test PRIVATE e2e_support mbrcodec dostools)
add_dependencies(mirkdale_e2e_test mirkdale)

# Writes chain images for trying mirkdale and for scripts/bench-mirkdale.sh.
add_executable(scan_chain_image tests/scan_chain_image.cpp)
set_target_properties(scan_chain_image PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MBR_TEST_BIN_DIR})
target_link_libraries(scan_chain_image PRIVATE mbrcodec dostools)

# The whole scan over arbitrary disk contents (with -DMBR_FUZZ=ON under clang).
mbr_add_fuzzer(scan_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/scan_corpus fuzz/scan_fuzz.cpp)
if(TARGET scan_fuzz)
  target_link_libraries(scan_fuzz PRIVATE scanner)
endif()
