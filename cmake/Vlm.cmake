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

# vlm_test(<target> SOURCES ... [LIBS ...] [LABELS ...] [INCLUDES ...] [DEFINITIONS ...]
#          [DEPENDS ...] [COMMAND_CHAIN] [ATOM_CHAIN] [FAMILY_CHAIN] [EXAMPLE_MACHINE]
#          [ISOLATED <test name>])
# A GoogleTest program; its cases are listed when ctest runs. Test programs sit
# in tests/ of the build and find the deliverables in bin/. EXAMPLE_MACHINE
# gives it the path of the simulator's example machine as VLM_EXAMPLE_MACHINE.
# COMMAND_CHAIN, ATOM_CHAIN and FAMILY_CHAIN compile in the chain helpers of
# tests/commands, tests/atoms and tests/model and let it include their headers.
# DEFINITIONS are compile definitions of its own; DEPENDS, targets built first.
# ISOLATED adds one more test of that name that runs the whole program in
# namespaces of its own (the cases that need them skip themselves elsewhere).
function(vlm_test target)
  if(NOT VLM_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "EXAMPLE_MACHINE;COMMAND_CHAIN;ATOM_CHAIN;FAMILY_CHAIN" "ISOLATED"
    "SOURCES;LIBS;LABELS;INCLUDES;DEFINITIONS;DEPENDS" ${ARGN})
  set(helpers)
  set(helper_includes)
  if(ARG_ATOM_CHAIN)
    list(APPEND helpers ${CMAKE_SOURCE_DIR}/tests/atoms/AtomChain.cpp)
    list(APPEND helper_includes ${CMAKE_SOURCE_DIR}/tests/atoms)
  endif()
  if(ARG_COMMAND_CHAIN)
    list(APPEND helpers ${CMAKE_SOURCE_DIR}/tests/commands/CommandChain.cpp)
    list(APPEND helper_includes ${CMAKE_SOURCE_DIR}/tests/commands)
  endif()
  if(ARG_FAMILY_CHAIN)
    list(APPEND helpers ${CMAKE_SOURCE_DIR}/tests/model/FamilyChain.cpp)
    list(APPEND helper_includes ${CMAKE_SOURCE_DIR}/tests/model)
  endif()
  add_executable(${target} ${helpers} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE vlm_shared_headers GTest::gtest GTest::gmock GTest::gtest_main
    ${CMAKE_DL_LIBS} ${ARG_LIBS})
  if(helper_includes OR ARG_INCLUDES)
    target_include_directories(${target} PRIVATE ${helper_includes} ${ARG_INCLUDES})
  endif()
  if(ARG_EXAMPLE_MACHINE)
    target_compile_definitions(${target} PRIVATE
      VLM_EXAMPLE_MACHINE="${CMAKE_SOURCE_DIR}/simulator/example-machine.txt")
  endif()
  if(ARG_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${VLM_BIN_DIR}")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VLM_BIN_DIR=${VLM_BIN_DIR}" LABELS "${ARG_LABELS}")
  if(ARG_ISOLATED)
    # Brief: of a whole program run at once, only the failing cases are shown.
    add_test(NAME ${ARG_ISOLATED} COMMAND ${CMAKE_SOURCE_DIR}/webserver/harness/isolated.sh $<TARGET_FILE:${target}> --gtest_brief=1)
    set_tests_properties(${ARG_ISOLATED} PROPERTIES ENVIRONMENT "VLM_BIN_DIR=${VLM_BIN_DIR}" TIMEOUT 600)
  endif()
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
