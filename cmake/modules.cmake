# A module is one folder: its .cpp files (but *_test.cpp) make a static
# library, its *_test.cpp files one GoogleTest program beside it (when
# GoogleTest is there). TEST_SOURCE_DIR gives the tests TEVRAK_SOURCE_DIR
# (for the files that ship in data/); TEST_PROGRAMS are built programs the
# tests run. Every test program links the test doubles (tevrak_testing).
# LEFT_OUT are files (sources or tests) this build does not compile: those
# of a library it did not find.
#
# Host sides: the module's posix/ or windows/ folder holds one host's
# primitives and its own tests; only that host's folder is built.

# GoogleTest's headers, parsed once for every test program: each test
# file spent a second on them, a third of its time.
function(tevrak_test_headers target)
  if(NOT TARGET tevrak_test_pch)
    file(WRITE ${CMAKE_BINARY_DIR}/tevrak_test_pch.cpp "// GoogleTest's headers, precompiled\n")
    add_library(tevrak_test_pch OBJECT ${CMAKE_BINARY_DIR}/tevrak_test_pch.cpp)
    target_link_libraries(tevrak_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_compile_options(tevrak_test_pch PRIVATE -O0)
    target_precompile_headers(tevrak_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_precompile_headers(${target} REUSE_FROM tevrak_test_pch)
endfunction()

function(tevrak_module name)
  cmake_parse_arguments(ARG "TEST_SOURCE_DIR" "" "DEPS;TEST_DEPS;TEST_PROGRAMS;LEFT_OUT" ${ARGN})
  if(WIN32)
    set(host_folder windows)
  else()
    set(host_folder posix)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${host_folder}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/${host_folder}/*_test.cpp)
  foreach(left ${ARG_LEFT_OUT})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${left})
    list(REMOVE_ITEM tests ${CMAKE_CURRENT_SOURCE_DIR}/${left})
  endforeach()
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(tests AND GTest_FOUND)
    add_executable(${name}_tests ${tests})
    set_target_properties(${name}_tests PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} tevrak_testing
      GTest::gtest GTest::gmock GTest::gtest_main)
    # The code under test keeps the build's optimisation; the test files
    # themselves, mostly GoogleTest's macros, compile in less time
    # without optimisation.
    target_compile_options(${name}_tests PRIVATE -O0)
    tevrak_test_headers(${name}_tests)
    # Four test files a compiler run: they share most of their headers,
    # and the builds take a third less CPU so.
    set_target_properties(${name}_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 4)
    if(ARG_TEST_SOURCE_DIR)
      target_compile_definitions(${name}_tests PRIVATE TEVRAK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    endif()
    if(ARG_TEST_PROGRAMS)
      add_dependencies(${name}_tests ${ARG_TEST_PROGRAMS})
    endif()
    if(CMAKE_CROSSCOMPILING)
      # One ctest entry a test, run through the emulator (wine), found in
      # the sources: discovering them would start each program under wine
      # at build time. A value-parameterized test is one entry for all
      # its values. ${name}_TESTS names them, for the module's properties.
      gtest_add_tests(TARGET ${name}_tests SOURCES ${tests} TEST_LIST found)
      # A test this host's build leaves out (#ifdef) runs nothing, and one
      # that skips says so; a failing test also passes "0 tests", so that
      # line is no sign of a skip (ctest would take the failure for one).
      set_tests_properties(${found} PROPERTIES
        SKIP_REGULAR_EXPRESSION "\\[==========\\] Running 0 tests;\\[  SKIPPED \\] 1 test")
      set(${name}_TESTS ${found} PARENT_SCOPE)
    else()
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 30
        PROPERTIES ENVIRONMENT "TEVRAK_BIN=${CMAKE_BINARY_DIR}/bin")
    endif()
  endif()
endfunction()
