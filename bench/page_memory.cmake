# page memory benchmark: peak memory of the playlist job's text steps on a
# large page built in memory, against the page's size.
add_executable(page_memory_bench page_memory_bench.cpp)
target_link_libraries(page_memory_bench PRIVATE melvara_common melvara_app melvara_regex)
