# Build helpers shared by every stack: one static library per stack made of
# its folders' sources, and one test program per folder labelled with it.

# Warnings for our own code only; third-party headers come in as system headers.
set(HM_WARNINGS -Wall -Wextra -Werror)
# g++ 12 at -O2/-O3 warns falsely about overlapping copies inside the
# standard library's string concatenation; the warning says nothing of ours.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND HM_WARNINGS -Wno-restrict)
endif()

# In the sanitizer build, test programs and benchmarks compile without
# optimisation: optimising their large test bodies under both sanitizers cost
# much of the build's time, while the libraries they call keep the build's own
# level. Undefined behaviour in a test program's own code traps at once
# instead of calling the sanitizer's reporting runtime: the test still fails
# at the faulty line (the address sanitizer reports the trap with its stack,
# see tests/support/sanitizer_options.cpp), while the report's data and calls
# at every check had made the test programs' code more than twice as large
# and their compiles a third slower. The libraries keep the full reports; the
# dynamic-type check, which needs the runtime, runs in the libraries only.
set(HM_TEST_OPTIONS)
set(HM_TEST_SOURCES)
if(HM_SANITIZE)
  set(HM_TEST_OPTIONS -O0 -fsanitize-undefined-trap-on-error)
  set(HM_TEST_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/sanitizer_options.cpp)
endif()

# In the sanitizer build every library and test program precompiles the
# headers that most of its sources parse: the standard library's most used
# ones, and those a stack names. The optimised build precompiles nothing, so
# it still shows a source that forgets an include.
set(HM_PRECOMPILED_STD <algorithm> <cstdint> <cstring> <exception> <functional> <map> <memory>
                       <set> <string> <string_view> <utility> <vector>)

# hm_stack_library(<target> FOLDERS <dir>... [LIBS <lib>...] [PRECOMPILE <header>...])
# Folders are relative to the source root; each contributes its *.cpp files.
# PRECOMPILE names the stack's most shared headers; its test programs
# precompile them too.
function(hm_stack_library target)
  cmake_parse_arguments(ARG "" "" "FOLDERS;LIBS;PRECOMPILE" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()  # a stack's library appears with its first code
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${HM_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  list(TRANSFORM ARG_PRECOMPILE PREPEND "${PROJECT_SOURCE_DIR}/")
  set(precompiled ${HM_PRECOMPILED_STD} ${ARG_PRECOMPILE})
  set_target_properties(${target} PROPERTIES HM_PRECOMPILED "${precompiled}")
  if(HM_SANITIZE)
    target_precompile_headers(${target} PRIVATE ${precompiled})
  endif()
endfunction()

# hm_library_precompiled(<var> <lib>...): the headers the libraries'
# stacks precompile, each once, for a program that calls them.
function(hm_library_precompiled var)
  set(precompiled)
  foreach(lib IN LISTS ARGN)
    get_target_property(headers ${lib} HM_PRECOMPILED)
    if(headers)
      list(APPEND precompiled ${headers})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES precompiled)
  set(${var} ${precompiled} PARENT_SCOPE)
endfunction()

# hm_folder_tests(<folder> LIBS <lib>... [MAIN <source>])
# Builds <folder>/tests/*.cpp into one test program; CTest runs it in parts
# under the label <folder>, in the build tree. A program that needs
# its own main() names the source that holds it (relative to the source root),
# so that folders sharing one start-up share one main.
set(HM_TEST_SHARDS 6 CACHE STRING "The parts in which CTest runs each test program")
option(HM_UNITY_TESTS "Compile each test program's sources in batches" ON)
set(HM_UNITY_BATCH 8 CACHE STRING "The test sources compiled as one translation unit")
function(hm_folder_tests folder)
  cmake_parse_arguments(ARG "" "MAIN" "LIBS" ${ARGN})
  if(NOT HM_TESTS)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  foreach(lib IN LISTS ARG_LIBS)
    if(NOT TARGET ${lib})
      message(FATAL_ERROR "${folder}/tests: library ${lib} has no sources yet")
    endif()
  endforeach()
  string(REPLACE "/" "_" name "${folder}")
  set(target tests_${name})
  set(main GTest::gtest_main)
  if(ARG_MAIN)
    list(APPEND sources ${PROJECT_SOURCE_DIR}/${ARG_MAIN})
    list(REMOVE_DUPLICATES sources)
    set(main)
  endif()
  add_executable(${target} ${sources} ${HM_TEST_SOURCES})
  if(HM_TEST_SOURCES)
    set_source_files_properties(${HM_TEST_SOURCES} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
                                                    SKIP_PRECOMPILE_HEADERS ON)
  endif()
  target_compile_options(${target} PRIVATE ${HM_WARNINGS} ${HM_TEST_OPTIONS})
  # Test sources compile in batches, one translation unit each: most of a
  # test source's time went to parsing and instantiating what every other
  # source of its program parses too. So each test source keeps its own
  # declarations in a namespace named after the file (its unnamed namespace
  # inside that one), and a header shared by tests declares each name once.
  if(HM_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${HM_UNITY_BATCH})
  endif()
  set(precompiled <gtest/gtest.h>)
  if(HM_SANITIZE)
    hm_library_precompiled(headers ${ARG_LIBS})
    list(APPEND precompiled ${headers})
  endif()
  target_precompile_headers(${target} PRIVATE ${precompiled})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock ${main})
  set(workdir ${CMAKE_CURRENT_BINARY_DIR}/${name}_work)
  file(MAKE_DIRECTORY ${workdir})
  # CTest runs the program in HM_TEST_SHARDS parts through GoogleTest's own
  # sharding, each part one process: a process for every test case spent most
  # of the test run starting programs. A failing part's output names the
  # failed test cases; one case alone: the program with --gtest_filter.
  math(EXPR last "${HM_TEST_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(test "${folder}:part${shard}")
    add_test(NAME ${test} COMMAND ${target} WORKING_DIRECTORY ${workdir})
    set_tests_properties(${test} PROPERTIES LABELS ${folder}
      ENVIRONMENT "HM_SOURCE_DIR=${PROJECT_SOURCE_DIR};GTEST_TOTAL_SHARDS=${HM_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()

# hm_benchmark(<name> <source>... LIBS <lib>...)
function(hm_benchmark name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${HM_WARNINGS} ${HM_TEST_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
