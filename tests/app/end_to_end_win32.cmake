# Both jobs end to end on Windows, with the real Win32 window, against the demo
# site that scripts/test-windows runs; the expected songs come from the site's
# own catalogue and bodies, which build for Windows too.
add_library(melvara_demo_catalogue STATIC
  ${PROJECT_SOURCE_DIR}/tools/demo_site/catalogue.cpp
  ${PROJECT_SOURCE_DIR}/tools/demo_site/mp3_body.cpp)
target_include_directories(melvara_demo_catalogue PUBLIC ${PROJECT_SOURCE_DIR}/tools)
target_link_libraries(melvara_demo_catalogue PRIVATE melvara_common)

melvara_add_test(app_end_to_end_win32_tests
  SOURCES end_to_end_win32_test.cpp
  LIBS melvara_app melvara_platform_gui melvara_platform_net melvara_demo_catalogue
    melvara_gui_win32_test_main
  TIMEOUT 180)
