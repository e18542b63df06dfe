# The two HTTP clients, against loopback servers the tests start: in the test
# on Linux, in the fixture host (a Linux process) for the Windows tests. The
# request objects come from a test creation that a test can script
# (tests/support/doubles).
set(http_clients_test_sources
  header_lines_test.cpp
  wide_text_test.cpp
  request_object_fetch_test.cpp
  song_fetch_test.cpp
  hostile_fetch_test.cpp
  winhttp_fetch_test.cpp)
if(WIN32)
  melvara_add_test(http_clients_tests
    SOURCES ${http_clients_test_sources}
    LIBS melvara_test_scripted_request_objects melvara_http melvara_platform_net melvara_platform_core melvara_text
         melvara_test_remote_servers)
else()
  melvara_add_test(http_clients_tests
    SOURCES ${http_clients_test_sources}
    LIBS melvara_test_scripted_request_objects melvara_http melvara_platform_net melvara_platform_core melvara_text
         melvara_test_support melvara_test_main)
endif()
