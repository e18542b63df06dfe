# The two HTTP clients: the request-object fetch and the WinHttp fetch.
target_sources(melvara_http PRIVATE
  content_decoder.cpp
  header_lines.cpp
  song_checks.cpp
  song_fetch.cpp
  request_object_fetch.cpp
  request_settings.cpp
  transfer_error.cpp
  wide_text.cpp
  winhttp_fetch.cpp)
# The request object's header is part of the fetch's interface; zlib undoes a
# song's content coding (linked statically into the Windows program).
if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)
target_link_libraries(melvara_http
  PUBLIC melvara_platform_net
  PRIVATE melvara_platform_core ZLIB::ZLIB)
