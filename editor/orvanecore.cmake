# orvane's logic without Qt: the edit panel's arithmetic, the type items and the
# texts of a table row. Built in every configuration, so that its tests also run
# in the sanitizer build.
add_library(orvane_core STATIC chsextent.cpp partitiontypes.cpp rowtext.cpp)
target_include_directories(orvane_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(orvane_core PUBLIC mbrcodec numtext support_core)

mbr_add_gtest(orvane_core_test tests/orvane_chsextent_test.cpp tests/orvane_rowtext_test.cpp)
target_link_libraries(orvane_core_test PRIVATE orvane_core)

# Installing copies the program folder whole (programs, Default.mbr, catalogues)
# and links the programs into bin/.
include(${CMAKE_CURRENT_LIST_DIR}/programfolder.cmake)
