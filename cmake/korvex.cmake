# Small helpers so each module's CMakeLists.txt only lists its files and dependencies.

# korvex_library(NAME SOURCES ... [DEPS ...])
function(korvex_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# korvex_test(NAME SOURCES ... [DEPS ...]): one GoogleTest program, its tests registered with CTest.
# Defines nothing when BUILD_TESTING is off.
function(korvex_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KORVEX_TESTDATA="${KORVEX_TESTDATA}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30)
endfunction()
