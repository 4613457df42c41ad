# The libraries of the mingw-w64 cross build, which Debian packages for Linux only: {fmt} and
# nlohmann/json used header-only from the host's headers, GoogleTest built from Debian's sources
# with the cross compiler. Only the two header folders are exposed, never the host's whole
# /usr/include, whose C library headers would shadow the target's.
set(korvexHostHeaders "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${korvexHostHeaders}")
foreach(dir fmt nlohmann)
  if(NOT EXISTS "/usr/include/${dir}")
    message(FATAL_ERROR "/usr/include/${dir} missing: install libfmt-dev and nlohmann-json3-dev")
  endif()
  file(CREATE_LINK "/usr/include/${dir}" "${korvexHostHeaders}/${dir}" SYMBOLIC)
endforeach()

add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE "${korvexHostHeaders}")
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY=1)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${korvexHostHeaders}")

if(BUILD_TESTING)
  set(korvexGoogleTest /usr/src/googletest)
  if(NOT EXISTS "${korvexGoogleTest}/CMakeLists.txt")
    message(FATAL_ERROR "${korvexGoogleTest} missing: install googletest")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # The project's warning flags are not GoogleTest's business.
  add_subdirectory("${korvexGoogleTest}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endif()
