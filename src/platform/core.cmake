# Code pages, COM initialisation and automation calls, message pump, exit routines, the file system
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
    text/decode_strictly_win32.cpp
    com/com_win32.cpp
    com/automation_win32.cpp
    files/file_system_win32.cpp
    files/song_file_writer_win32.cpp
    files/user_folders_win32.cpp
    win32/win32_handle.cpp
    win32/win32_path.cpp)
  target_link_libraries(melvara_platform_core PRIVATE ole32 oleaut32 shell32 uuid)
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

# Unicode case folding for names that a case-insensitive disk takes for one:
# the system's own on Windows, Qt Core's tables on Linux. A target of its own
# so that only its callers link the toolkit's core.
if(WIN32)
  add_library(melvara_platform_case_folding STATIC text/case_folding_win32.cpp)
else()
  find_package(Qt6 REQUIRED COMPONENTS Core)
  add_library(melvara_platform_case_folding STATIC text/case_folding_qt.cpp)
  target_link_libraries(melvara_platform_case_folding PRIVATE Qt6::Core)
  target_compile_definitions(melvara_platform_case_folding PRIVATE QT_NO_CAST_FROM_ASCII)
endif()
target_include_directories(melvara_platform_case_folding PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(melvara_platform_case_folding PRIVATE melvara_common)
