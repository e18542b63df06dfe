# tests of melvara_platform_core
melvara_add_test(platform_core_tests
  SOURCES codepage_test.cpp com_test.cpp exit_routines_test.cpp file_system_test.cpp
  LIBS melvara_platform_core Threads::Threads)
if(WIN32)
  target_sources(platform_core_tests PRIVATE user_folders_win32_test.cpp)
else()
  target_sources(platform_core_tests PRIVATE user_folders_test.cpp)
endif()

melvara_add_test(platform_case_folding_tests
  SOURCES case_folding_test.cpp
  LIBS melvara_platform_case_folding)
