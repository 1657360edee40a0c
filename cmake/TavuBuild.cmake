# Shared build settings and the helpers every folder uses to declare its targets.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_library(tavu_options INTERFACE)
target_compile_options(tavu_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                              -Wno-unused-parameter)
# Debug builds keep assertions and the real-time guard that aborts on allocation on the audio thread.
target_compile_definitions(tavu_options INTERFACE $<$<CONFIG:Debug>:TAVU_REALTIME_GUARD=1>)
target_include_directories(tavu_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tavu_options INTERFACE Threads::Threads)
if(TAVU_SANITIZE)
  target_compile_options(tavu_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                -fno-sanitize-recover=undefined)
  target_link_options(tavu_options INTERFACE -fsanitize=address,undefined)
endif()

# tavu_add_subsystem(NAME [DEPS targets...]): a static library tavu_NAME made of every .cpp in the
# calling folder. Globbing keeps each subsystem's file list where its files are.
function(tavu_add_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(tavu_${name} STATIC ${sources})
    target_link_libraries(tavu_${name} PUBLIC tavu_options ${ARG_DEPS})
  else()  # a folder whose first files have not arrived yet
    add_library(tavu_${name} INTERFACE)
    target_link_libraries(tavu_${name} INTERFACE tavu_options ${ARG_DEPS})
  endif()
endfunction()

# tavu_bundle_wma_plugin(TARGET): copies the WMA plug-in beside the program after each build. The
# program loads it from its own folder only, so every program that may decode WMA needs a copy.
function(tavu_bundle_wma_plugin target)
  if(TARGET vexilwma OR EXISTS ${PROJECT_SOURCE_DIR}/src/plugins/wma/CMakeLists.txt)
    add_dependencies(${target} vexilwma)
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:vexilwma> $<TARGET_FILE_DIR:${target}>
                       VERBATIM)
  endif()
endfunction()

# tavu_add_test_suite(NAME [LIBS targets...]): one GoogleTest program of every .cpp in the folder.
function(tavu_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(tests_${name} ${sources})
  target_link_libraries(tests_${name} PRIVATE tavu_test_support ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  tavu_bundle_wma_plugin(tests_${name})
  gtest_discover_tests(tests_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()

# tavu_add_benchmark(NAME SOURCES files... LIBS targets...): a Google Benchmark program.
function(tavu_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  tavu_bundle_wma_plugin(bench_${name})
endfunction()
