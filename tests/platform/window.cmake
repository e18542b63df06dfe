# tests of melvara_platform_window: the gate to the window's thread without a
# toolkit, on every target.
melvara_add_test(platform_window_tests
  SOURCES window_thread_gate_test.cpp
  LIBS melvara_platform_window Threads::Threads)
