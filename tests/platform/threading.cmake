# tests of melvara_platform_threading
melvara_add_test(platform_threading_tests
  SOURCES
    completion_port_test.cpp
    auto_reset_event_test.cpp
    exec_memory_test.cpp
    native_thread_test.cpp
  LIBS melvara_test_sync melvara_platform_threading)

# Executable memory that the system refuses: on a test backend in place of the
# system's (tests/support/doubles).
melvara_add_test(exec_memory_refusal_tests
  SOURCES exec_memory_refusal_test.cpp
  LIBS melvara_test_rationed_exec_pages melvara_platform_threading)
