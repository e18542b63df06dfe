# The Win32 window, tested as the program uses it: a real dialog on the test's
# thread, which wine draws on the test run's display.
add_library(melvara_gui_win32_test_main STATIC gui_win32_test_main.cpp gui_win32_test_support.cpp)
target_include_directories(melvara_gui_win32_test_main PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(melvara_gui_win32_test_main
  PUBLIC GTest::gtest melvara_platform_gui
  PRIVATE melvara_common)

melvara_add_test(platform_gui_win32_tests
  SOURCES main_window_win32_test.cpp window_thread_queue_win32_test.cpp
          dialog_layout_win32_test.cpp gui_message_box_win32_test.cpp
  LIBS melvara_gui_win32_test_main)
