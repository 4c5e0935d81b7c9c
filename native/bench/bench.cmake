find_package(benchmark REQUIRED)

# Each benchmark file is its own program, bench_<name>, left in <build>/bin.
file(GLOB WISPLET_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*_bench.cpp)
foreach(source ${WISPLET_BENCH_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  string(REGEX REPLACE "_bench$" "" name ${name})
  add_executable(bench_${name} ${source})
  target_link_libraries(bench_${name} PRIVATE wisplet_headless benchmark::benchmark)
endforeach()
