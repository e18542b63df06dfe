# Completion port, auto-reset event, tick count, executable memory and threads
# with a chosen stack size: what the thread pool needs from the system.
add_library(melvara_platform_threading STATIC memory/exec_memory.cpp)
if(WIN32)
  target_sources(melvara_platform_threading PRIVATE
    threads/completion_port_win32.cpp
    threads/auto_reset_event_win32.cpp
    threads/tick_count_win32.cpp
    memory/exec_memory_win32.cpp
    threads/native_thread_win32.cpp)
  target_link_libraries(melvara_platform_threading PRIVATE melvara_platform_core)
else()
  target_sources(melvara_platform_threading PRIVATE
    threads/completion_port_posix.cpp
    threads/auto_reset_event_posix.cpp
    threads/tick_count_posix.cpp
    memory/exec_memory_posix.cpp
    threads/native_thread_posix.cpp)
endif()
target_include_directories(melvara_platform_threading PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(melvara_platform_threading PUBLIC Threads::Threads PRIVATE melvara_common)
