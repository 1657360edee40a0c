# Shared build settings and the helpers every folder uses to declare its targets.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_library(tavu_options INTERFACE)
# Build-time generators (programs the build runs to make files, such as the skin art) take
# tavu_generator_options instead: the same settings without ThreadSanitizer. They use Qt's own thread
# pool, whose futex waits ThreadSanitizer cannot see in an uninstrumented Qt, so every run would
# report Qt's hand-overs and fail the build; their threads are Qt's, none of ours.
add_library(tavu_generator_options INTERFACE)
foreach(options tavu_options tavu_generator_options)
  target_compile_options(${options} INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                              -Wno-unused-parameter)
  # Debug builds keep assertions and the real-time guard that aborts on allocation on the audio thread.
  target_compile_definitions(${options} INTERFACE $<$<CONFIG:Debug>:TAVU_REALTIME_GUARD=1>)
  target_include_directories(${options} INTERFACE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${options} INTERFACE Threads::Threads)
endforeach()
if(TAVU_SANITIZE STREQUAL "thread")
  # ThreadSanitizer: the suppressions file names the reports known to come from libraries.
  target_compile_options(tavu_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tavu_options INTERFACE -fsanitize=thread)
elseif(TAVU_SANITIZE)
  foreach(options tavu_options tavu_generator_options)
    target_compile_options(${options} INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                -fno-sanitize-recover=undefined)
    target_link_options(${options} INTERFACE -fsanitize=address,undefined)
  endforeach()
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

# tavu_bundle_wma_plugin(TARGET): keeps a copy of the WMA plug-in beside the program (in the
# folder of the CMakeLists.txt that made it). The program loads it from its own folder only, so
# every program that may decode WMA needs a copy; the copy is refreshed whenever the plug-in is.
function(tavu_bundle_wma_plugin target)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/src/plugins/wma/CMakeLists.txt)
    return()
  endif()
  string(MD5 folder_id ${CMAKE_CURRENT_BINARY_DIR})
  set(copy_target wma_plugin_copy_${folder_id})
  if(NOT TARGET ${copy_target})
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/libvexilwma.so
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:vexilwma>
                               ${CMAKE_CURRENT_BINARY_DIR}/libvexilwma.so
                       DEPENDS vexilwma $<TARGET_FILE:vexilwma>
                       VERBATIM)
    add_custom_target(${copy_target} DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/libvexilwma.so)
  endif()
  add_dependencies(${target} ${copy_target})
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
