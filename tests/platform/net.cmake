# The request object against loopback servers: on libcurl on Linux (with the
# WinHttp functions' stand-in, whose own test is for Linux only), the system's
# object under wine, whose servers run in the fixture host, and the limits the
# Windows backend puts on each wait for a body.
if(WIN32)
  melvara_add_test(platform_net_tests
    SOURCES request_object_test.cpp response_watch_test.cpp winhttp_body_limits_test.cpp
    LIBS melvara_platform_net melvara_platform_core melvara_test_remote_servers)
else()
  melvara_add_test(platform_net_tests
    SOURCES winhttp_test.cpp request_object_test.cpp response_watch_test.cpp
    LIBS melvara_platform_net melvara_platform_core melvara_test_support melvara_test_main)
endif()
