# Code pages, COM initialisation, message pump, exit routines, the file system
# and the user's folders. On Linux iconv comes with glibc, so nothing extra is
# linked; on Windows the conversions are the system's.
add_library(melvara_platform_core STATIC
  codepage.cpp
  message_pump.cpp
  exit_routines.cpp
  song_file_writer.cpp
  song_temporary_names.cpp
  temporary_file_registry.cpp)
if(WIN32)
  target_sources(melvara_platform_core PRIVATE
    codepage_win32.cpp
    com_win32.cpp
    file_system_win32.cpp
    song_file_writer_win32.cpp
    win32_handle.cpp
    win32_path.cpp)
  target_link_libraries(melvara_platform_core PRIVATE ole32)
else()
  target_sources(melvara_platform_core PRIVATE
    com.cpp
    codepage_iconv.cpp
    iconv_handle.cpp
    file_system_posix.cpp
    user_folders_xdg.cpp
    song_file_writer_posix.cpp)
endif()
target_include_directories(melvara_platform_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(melvara_platform_core PUBLIC melvara_unicode PRIVATE melvara_common)
