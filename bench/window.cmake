# window benchmark: the real window, on the X server it is given (Xvfb in
# window_bench.sh) or offscreen, parsing and downloading a generated playlist
# from the demo site; window_bench.sh runs it beside curl and aria2c, directly
# and through link_relay's emulated wide-area link.
find_package(X11)
if(X11_FOUND AND X11_Xtst_FOUND)
  add_executable(window_bench window_bench.cpp window_events.cpp typing_probe.cpp)
  target_link_libraries(window_bench PRIVATE
    melvara_common melvara_app melvara_platform_gui melvara_platform_net X11::X11 X11::Xtst)
else()
  message(STATUS "window_bench needs the X11 test extension (libxtst-dev); not built")
endif()
add_executable(link_relay link_relay.cpp)
target_link_libraries(link_relay PRIVATE Threads::Threads)
