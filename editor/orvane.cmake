# orvane: its windows, the program entry, the default image beside the program,
# the desktop entry, and their tests.

add_library(orvane_ui STATIC orvanemain.cpp orvanemain.h partitionpanel.cpp textfit.cpp diskchar.cpp diskchar.h)
target_link_libraries(orvane_ui PUBLIC orvane_core controls_qt support_qt Qt6::Widgets)

# Default.mbr is made by the build from its geometry, the boot program that
# boot/ assembles (target mbrboot) and the signature.
add_executable(mkdefaultmbr mkdefaultmbr.cpp)
set_target_properties(mkdefaultmbr PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(mkdefaultmbr PRIVATE mbrcodec)
set(mbr_boot_program ${CMAKE_BINARY_DIR}/boot/mbrboot.bin)
add_custom_command(OUTPUT ${MBR_BIN_DIR}/Default.mbr
  COMMAND mkdefaultmbr ${mbr_boot_program} ${MBR_BIN_DIR}/Default.mbr
  DEPENDS mkdefaultmbr mbrboot ${mbr_boot_program}
  COMMENT "Writing the default image Default.mbr"
  VERBATIM)
add_custom_target(orvane_default_image ALL DEPENDS ${MBR_BIN_DIR}/Default.mbr)

add_executable(orvane main.cpp)
target_link_libraries(orvane PRIVATE orvane_ui)
# The window icon, made from orvane.svg (Qt here has no SVG image plugin).
qt_add_resources(orvane "orvane_icon" PREFIX "/" FILES orvane.png)
add_dependencies(orvane orvane_default_image)

install(FILES orvane.desktop DESTINATION share/applications)
install(FILES orvane.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES orvane.png DESTINATION share/icons/hicolor/64x64/apps)

# A QTest program driving the real widgets on the offscreen platform.
function(orvane_add_qtest name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MBR_TEST_BIN_DIR})
  target_link_libraries(${name} PRIVATE orvane_ui Qt6::Test)
  add_dependencies(${name} orvane_default_image)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MBR_BIN_DIR=${MBR_BIN_DIR}"
    TIMEOUT 120)
endfunction()

orvane_add_qtest(orvane_window_test tests/orvane_window_test.cpp tests/orvanetestkit.cpp)
orvane_add_qtest(orvane_panel_test tests/orvane_panel_test.cpp tests/orvanetestkit.cpp)
orvane_add_qtest(orvane_diskchar_test tests/orvane_diskchar_test.cpp tests/orvanetestkit.cpp)
orvane_add_qtest(orvane_typicaluse_test tests/orvane_typicaluse_test.cpp tests/orvanetestkit.cpp)

# The real program in a real X server, with screenshots (skipped without Xvfb).
add_test(NAME orvane_smoke
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/smoke-orvane.sh ${MBR_BIN_DIR} ${CMAKE_BINARY_DIR}/screenshots)
set_tests_properties(orvane_smoke PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
