# Helpers for deliverables and tests.

# vlm_shared_library(<target> OUTPUT_NAME <name> EXPORTS <version-script>
#                    SOURCES ... [LIBS ...])
# A run-time-loaded library that shows only the names its version script exports.
function(vlm_shared_library target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;EXPORTS" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(ARG_EXPORTS)
    target_link_options(${target} PRIVATE "-Wl,--version-script=${ARG_EXPORTS}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARG_EXPORTS})
  endif()
  target_link_libraries(${target} PRIVATE vlm_shared_headers ${CMAKE_DL_LIBS} ${ARG_LIBS})
endfunction()

# vlm_test(<target> SOURCES ... [LIBS ...] [LABELS ...] [INCLUDES ...] [EXAMPLE_MACHINE])
# A GoogleTest program; its cases are listed when ctest runs. Test programs sit
# in tests/ of the build and find the deliverables in bin/. EXAMPLE_MACHINE
# gives it the path of the simulator's example machine as VLM_EXAMPLE_MACHINE.
function(vlm_test target)
  if(NOT VLM_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "EXAMPLE_MACHINE" "" "SOURCES;LIBS;LABELS;INCLUDES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE vlm_shared_headers GTest::gtest GTest::gmock GTest::gtest_main
    ${CMAKE_DL_LIBS} ${ARG_LIBS})
  if(ARG_INCLUDES)
    target_include_directories(${target} PRIVATE ${ARG_INCLUDES})
  endif()
  if(ARG_EXAMPLE_MACHINE)
    target_compile_definitions(${target} PRIVATE
      VLM_EXAMPLE_MACHINE="${CMAKE_SOURCE_DIR}/simulator/example-machine.txt")
  endif()
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${VLM_BIN_DIR}")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VLM_BIN_DIR=${VLM_BIN_DIR}" LABELS "${ARG_LABELS}")
endfunction()

# vlm_fuzz(<target> SOURCES ... [LIBS ...])
# A libFuzzer target of the fuzz tree; it sits in fuzz/ of the build and finds
# the deliverables in bin/.
function(vlm_fuzz target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE vlm_shared_headers ${CMAKE_DL_LIBS} ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz
    BUILD_RPATH "${VLM_BIN_DIR}")
endfunction()
