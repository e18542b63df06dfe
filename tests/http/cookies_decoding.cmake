# tests of cookies and page decoding
melvara_add_test(cookies_test SOURCES cookies_test.cpp LIBS melvara_http)
# On Windows page decoding needs the system's text stream backend.
if(NOT WIN32 OR EXISTS ${PROJECT_SOURCE_DIR}/src/platform/text/text_stream_win32.cpp)
  melvara_add_test(page_decoding_test SOURCES page_decoding_test.cpp
    LIBS melvara_http melvara_platform_automation melvara_platform_core Threads::Threads)
endif()
