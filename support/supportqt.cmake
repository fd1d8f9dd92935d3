# support_qt: message boxes, widget translation, the application object and
# the version information of orvane.

set(MBR_VERSION_COMPANY "The orvane developers")
set(MBR_VERSION_DESCRIPTION "Orvane - MBR partition table editor")
set(MBR_VERSION_INTERNAL_NAME "Orvane")
set(MBR_VERSION_COPYRIGHT "Copyright (C) 2026 The orvane developers")
set(MBR_VERSION_COMMENTS "")
configure_file(versionblock.h.in ${CMAKE_CURRENT_BINARY_DIR}/versionblock.h @ONLY)

add_library(support_qt STATIC
  msgdialogs.cpp
  translatecomponent.cpp
  catalogtranslator.cpp
  application.cpp
  versioninfo.cpp)
target_include_directories(support_qt PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
  PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(support_qt PUBLIC support_core Qt6::Widgets)
