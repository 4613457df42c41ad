# Small helpers so each module's CMakeLists.txt only lists its files and dependencies.

# korvex_library(NAME SOURCES ... [DEPS ...])
function(korvex_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# The test programs labelled "concurrency" (threads against real peers), which the thread
# sanitizer stage builds through this target and selects with `ctest -L concurrency`.
add_custom_target(concurrency_tests)

# korvex_test(NAME [LABELS ...] [LOCK resource] SOURCES ... [DEPS ...]): one GoogleTest program,
# its tests registered with CTest under the given labels; with LOCK, ctest runs no two tests that
# hold the same resource at once. Defines nothing when BUILD_TESTING is off.
function(korvex_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LOCK" "LABELS;SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} korvex_test_support GTest::gmock GTest::gtest_main)
  set(properties)
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_LOCK)
    list(APPEND properties RESOURCE_LOCK "${ARG_LOCK}")
  endif()
  if(properties)
    list(PREPEND properties PROPERTIES)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30 ${properties})
  if("concurrency" IN_LIST ARG_LABELS)
    add_dependencies(concurrency_tests ${name})
  endif()
endfunction()
