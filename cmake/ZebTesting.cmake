# zeb_add_gtest(NAME name SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s])
# Builds one GoogleTest suite and registers it with ctest as one test, so that
# ctest's summary lists the suites. Every suite is linked with the shared test
# helpers of tests/support (included as "support/...").
find_package(GTest QUIET)

function(zeb_add_gtest)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} zeb_test_support
                        GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${ARG_NAME} PRIVATE
    ZEB_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ZEB_FIXTURE_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    ZEB_BIN_DIR="${ZEB_BIN_DIR}")
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  # A suite whose tests passed or skipped shows as skipped, not as passed.
  # GoogleTest lists the skipped tests last, after the summary, and the
  # failed ones after them: the expression asks for a skipped test on the
  # last line of the output, so that a failure (or a sanitizer's report)
  # printed after the list still fails the suite.
  set_tests_properties(${ARG_NAME} PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\] [^\n]*\n$")
  if(ARG_LABELS)
    set_tests_properties(${ARG_NAME} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
