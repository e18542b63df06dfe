# Code pages, COM initialisation, message pump, exit routines, the file system
# and the user's folders. On Linux iconv comes with glibc, so nothing extra is
# linked; on Windows the conversions are the system's.
add_library(melvara_platform_core STATIC
  text/codepage.cpp
  process/message_pump.cpp
  process/exit_routines.cpp
  files/song_file_writer.cpp
  files/song_temporary_names.cpp
  files/temporary_file_registry.cpp)
if(WIN32)
  target_sources(melvara_platform_core PRIVATE
    text/codepage_win32.cpp
    com/com_win32.cpp
    files/file_system_win32.cpp
    files/song_file_writer_win32.cpp
    files/user_folders_win32.cpp
    win32/win32_handle.cpp
    win32/win32_path.cpp)
  target_link_libraries(melvara_platform_core PRIVATE ole32 shell32 uuid)
else()
  target_sources(melvara_platform_core PRIVATE
    com/com_stand_in.cpp
    text/codepage_iconv.cpp
    text/iconv_handle.cpp
    files/file_system_posix.cpp
    files/user_folders_xdg.cpp
    files/song_file_writer_posix.cpp)
endif()
target_include_directories(melvara_platform_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(melvara_platform_core PUBLIC melvara_unicode PRIVATE melvara_common)
