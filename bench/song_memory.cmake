# song memory benchmark: peak resident size while several songs stream at once
# from a loopback server through FetchSong. Needs the test fixtures.
if(TARGET melvara_test_support)
  add_executable(song_memory_bench song_memory_bench.cpp)
  target_link_libraries(song_memory_bench PRIVATE
    melvara_common melvara_http melvara_platform_net melvara_test_support)
endif()
