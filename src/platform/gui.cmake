# The window, behind one interface that every toolkit backend implements
# (gui/main_window_controls.h, gui/window_session.h, gui/gui_message_pump.h).
#
# melvara_platform_window: that interface and the synchronous gate to the
# window's thread; no toolkit, built for every target.
add_library(melvara_platform_window STATIC gui/gui_window_thread_gate.cpp)
target_include_directories(melvara_platform_window PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(melvara_platform_window PRIVATE melvara_common)

if(WIN32)
  # melvara_platform_gui: the Win32 dialog backend (gui/*_win32.cpp). The
  # window's template is a resource: a static library's resources would never
  # be linked (nothing refers to them), so every program that links the
  # backend gets the compiled template as one of its own objects.
  add_library(melvara_main_window_template OBJECT gui/main_window_win32.rc)
  target_include_directories(melvara_main_window_template PRIVATE ${PROJECT_SOURCE_DIR}/src)

  add_library(melvara_platform_gui STATIC
    gui/cjk_font_win32.cpp
    gui/dialog_layout_win32.cpp
    gui/gui_message_box_win32.cpp
    gui/gui_message_pump_win32.cpp
    gui/main_window_win32.cpp
    gui/window_session_win32.cpp
    gui/window_thread_queue_win32.cpp)
  target_sources(melvara_platform_gui INTERFACE $<TARGET_OBJECTS:melvara_main_window_template>)
  target_include_directories(melvara_platform_gui PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(melvara_platform_gui
    PUBLIC melvara_platform_window melvara_platform_core
    PRIVATE melvara_common comctl32 gdi32 user32)
  # The W forms wherever <windows.h> names a call or resource type for both.
  target_compile_definitions(melvara_platform_gui PRIVATE UNICODE _UNICODE)
  return()
endif()

# melvara_platform_gui: the Qt Widgets backend: the main window (its template
# is gui/gui_main_window.ui), running code on the window's thread, the message
# pump, the message box, GBK <-> QString, the application object, termination
# signals and the loss of the window. gui/gui_window_loss.cpp reads the layout
# of X events from <xcb/xcb.h> (libxcb1-dev, which qt6-base-dev brings);
# nothing of libxcb is linked.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(melvara_platform_gui STATIC
  gui/gui_main_window.cpp
  gui/gui_main_window.h
  gui/gui_main_window.ui
  gui/gui_song_list_delegate.cpp
  gui/gui_window_session.cpp
  gui/gui_message_box.cpp
  gui/gui_message_pump.cpp
  gui/gui_qt_thread_queue.cpp
  gui/gui_termination_signals.cpp
  gui/gui_text.cpp
  gui/gui_window_loss.cpp)
target_include_directories(melvara_platform_gui PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(melvara_platform_gui
  PUBLIC melvara_platform_window Qt6::Widgets melvara_platform_core
  PRIVATE melvara_common)
set_target_properties(melvara_platform_gui PROPERTIES AUTOMOC ON AUTOUIC ON)
target_compile_definitions(melvara_platform_gui PUBLIC QT_NO_CAST_FROM_ASCII)
set_property(SOURCE gui/gui_window_session.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS "MELVARA_APP_ID=\"${MELVARA_APP_ID}\"")
