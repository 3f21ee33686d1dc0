# The benchmark programs (GU_BENCH=ON only; bench/run builds them into
# build-bench/ and runs them by hand, never from ctest):
#   gu_bench_signal   makes the music-like input signal
#   gu_bench_rusage   runs one timed command: wall, CPU, peak memory
#   gu_mpg123_floor   libmpg123's own file reader decoding to WAV: the floor
#   gu_mpg123_scan    libmpg123's length-only frame walk (mpg123_scan)
#   gu_bench_readloop the file read in 64 KiB blocks, nothing parsed
#   gu_bench_hot      Google Benchmark of the plug-ins' hot paths
set(GU_BENCH_DIR ${CMAKE_CURRENT_LIST_DIR})

add_executable(gu_bench_signal ${GU_BENCH_DIR}/signal.cpp)
add_executable(gu_bench_rusage ${GU_BENCH_DIR}/rusage.cpp)

add_executable(gu_mpg123_floor ${GU_BENCH_DIR}/mpg123_floor.cpp)
target_link_libraries(gu_mpg123_floor PRIVATE PkgConfig::MPG123)
add_executable(gu_mpg123_scan ${GU_BENCH_DIR}/mpg123_scan.cpp)
target_link_libraries(gu_mpg123_scan PRIVATE PkgConfig::MPG123)
add_executable(gu_bench_readloop ${GU_BENCH_DIR}/readloop.cpp)

find_package(benchmark REQUIRED)
add_executable(gu_bench_hot ${GU_BENCH_DIR}/hot_paths.cpp ${CMAKE_SOURCE_DIR}/host/guhostPlugin.cpp
               ${CMAKE_SOURCE_DIR}/host/guhostMessages.cpp)
target_include_directories(gu_bench_hot PRIVATE ${CMAKE_SOURCE_DIR}/host)
target_link_libraries(gu_bench_hot PRIVATE guMpeg guEngineDec guEngineEnc guAudio guBase
                      benchmark::benchmark ${CMAKE_DL_LIBS})
# The frame skipper is also measured on its own, straight through the
# decoder wrapper, once the wrapper is part of the MPEG layer.
if(EXISTS ${CMAKE_SOURCE_DIR}/guMpeg/mpegDecode.cpp)
  target_compile_definitions(gu_bench_hot PRIVATE GU_BENCH_HAVE_DECODER_WRAPPER=1)
endif()
target_compile_definitions(gu_bench_hot PRIVATE
  GU_BENCH_DECPLUG="$<TARGET_FILE:decplug>"
  GU_BENCH_ENCPLUG="$<TARGET_FILE:encplug>"
  GU_BENCH_SCRATCH="${GU_BENCH_DIR}/scratch")
add_dependencies(gu_bench_hot decplug encplug)
