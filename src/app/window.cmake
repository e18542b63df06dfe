# melvara_app: the main window and start-up (the jobs add their sources in
# jobs.cmake), on the window-controls interface alone: no toolkit here.
# melvara: main() on top of it, with the window backend this target has
# (src/platform/gui.cmake: Qt on Linux, the Win32 dialog on Windows).
add_library(melvara_app STATIC
  default_folder.cpp
  directories.cpp
  main_window.cpp
  site_config.cpp
  startup.cpp
  window_controls.cpp)
target_include_directories(melvara_app PUBLIC ${PROJECT_SOURCE_DIR}/src)
# Start-up calls the window backend of this target (Qt or Win32), so whatever
# links the app links that backend too.
target_link_libraries(melvara_app
  PUBLIC melvara_platform_window melvara_platform_core
  PRIVATE melvara_common melvara_platform_gui)
# Only this file sees the host, so changing it rebuilds one file.
set_property(SOURCE site_config.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS "MELVARA_BUILT_SITE_HOST=\"${MELVARA_SITE_HOST}\"")

if(WIN32)
  # A GUI program (no console), with the icon, version and manifest of
  # packaging/windows/melvara.rc; everything linked statically (the toolchain
  # file), so it needs no DLL beyond the system's.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/melvara_version.h.in
    ${CMAKE_CURRENT_BINARY_DIR}/melvara_version.h @ONLY)
  add_executable(melvara WIN32 main_win32.cpp ${PROJECT_SOURCE_DIR}/packaging/windows/melvara.rc)
  target_include_directories(melvara PRIVATE ${CMAKE_CURRENT_BINARY_DIR}
    ${PROJECT_SOURCE_DIR}/packaging/windows)
else()
  add_executable(melvara main.cpp)
endif()
target_link_libraries(melvara PRIVATE melvara_common melvara_app melvara_platform_gui
  melvara_platform_net)
