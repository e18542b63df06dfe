# The two HTTP clients, against loopback servers the tests start. The servers
# run in the test on Linux; under wine they run as Linux processes beside it.
if(MELVARA_ALL_BACKENDS)
  melvara_add_test(http_clients_tests
    SOURCES
      header_lines_test.cpp
      wide_text_test.cpp
      request_object_fetch_test.cpp
      song_fetch_test.cpp
      hostile_fetch_test.cpp
      winhttp_fetch_test.cpp
    LIBS melvara_http melvara_platform_net melvara_platform_core melvara_text
         melvara_test_support melvara_test_main)
else()
  melvara_add_test(http_clients_tests
    SOURCES header_lines_test.cpp wide_text_test.cpp
    LIBS melvara_http melvara_platform_net melvara_platform_core melvara_text)
endif()
