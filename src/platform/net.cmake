# melvara_platform_net: the HTTP transfer, the HTTP request object and the
# WinHttp functions. On Linux they run on libcurl, which stays private: no
# public header of this target names it. On Windows they are the system's
# WinHttp and its automation object; the WinHttp fetch calls the system's
# functions itself, so winhttp is public there.
add_library(melvara_platform_net STATIC
  text/ascii_case.cpp
  net/request_object.cpp
  net/response_head.cpp
  net/response_watch.cpp
  net/winhttp_error_kinds.cpp
  net/wire_url.cpp)
target_include_directories(melvara_platform_net PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(melvara_platform_net
  PRIVATE melvara_common
  PUBLIC melvara_platform_core)
if(WIN32)
  target_sources(melvara_platform_net PRIVATE
    net/request_object_win32.cpp
    net/transfer_win32.cpp
    net/winhttp_errors_win32.cpp
    net/winhttp_body_limits_win32.cpp)
  target_link_libraries(melvara_platform_net PUBLIC winhttp PRIVATE ole32 oleaut32 uuid)
else()
  pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
  target_sources(melvara_platform_net PRIVATE
    net/curl_global.cpp
    net/request_object_curl.cpp
    net/transfer_curl.cpp
    net/winhttp_curl.cpp
    net/winhttp_body_limits_curl.cpp)
  target_link_libraries(melvara_platform_net PRIVATE PkgConfig::LIBCURL Threads::Threads)
endif()
