# Code pages, COM counter, message pump, exit routines, the file system and the
# user's folders.
# iconv comes with glibc, so nothing extra is linked.
add_library(melvara_platform_core STATIC
  codepage_iconv.cpp
  iconv_handle.cpp
  com.cpp
  message_pump.cpp
  exit_routines.cpp
  file_system_posix.cpp
  user_folders_xdg.cpp
  song_file_writer_posix.cpp
  temporary_file_registry.cpp)
target_include_directories(melvara_platform_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(melvara_platform_core PUBLIC melvara_unicode PRIVATE melvara_common)
