# morvane_module(<name> [DEPS <targets>...])
# One static library per module folder, built from the folder's own *.cpp files.
# Includes are written from the repository root: #include "platform/z_thread.h".
function(morvane_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT sources)
    # Headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# morvane_tests(<module> [DEPS <targets>...])
# Builds tests/<module>/*_test.cpp into one GoogleTest program, <module>_tests, and
# registers every test case with CTest. Tests run with the build tree's bin/ folder as
# their working folder; MORVANE_TEST_BIN_DIR names it.
function(morvane_tests module)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" target ${module})
  set(target ${target}_tests)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} test_support GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    MORVANE_TEST_BIN_DIR="${MORVANE_BIN_DIR}"
    MORVANE_TEST_DATA_DIR="${MORVANE_DATA_DIR}"
    MORVANE_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MORVANE_TEST_WORK_DIR="${CMAKE_BINARY_DIR}/tests/work")
  include(GoogleTest)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES TIMEOUT 300 LABELS ${module})
endfunction()

# morvane_encode_tagtext(<target> FORM legacy|rotated SOURCES <file>... [OUTPUT_DIR <folder>])
# Encodes plain tag-text or XML sources at build time with tools/tagtext-encode, one output per
# source under the source's own file name, into OUTPUT_DIR (default: the data folder,
# ${MORVANE_DATA_DIR}). <target> is a custom target built by `all`; an output is remade when its
# source or the encoder changes. Relative sources are taken from the calling folder.
# Example (assets/CMakeLists.txt):
#   morvane_encode_tagtext(skin_data FORM rotated SOURCES skin_gfx.xml mogfx.xml icons_device.xml)
# puts build/bin/data/skin_gfx.xml etc., which the program reads with TagText::LoadEncoded.
function(morvane_encode_tagtext target)
  cmake_parse_arguments(ARG "" "FORM;OUTPUT_DIR" "SOURCES" ${ARGN})
  if(NOT ARG_FORM MATCHES "^(legacy|rotated)$")
    message(FATAL_ERROR "morvane_encode_tagtext(${target}): FORM must be legacy or rotated")
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "morvane_encode_tagtext(${target}): no SOURCES")
  endif()
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${MORVANE_DATA_DIR})
  endif()
  set(outputs)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(name ${source} NAME)
    set(output ${ARG_OUTPUT_DIR}/${name})
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}
      COMMAND tagtext-encode --form ${ARG_FORM} ${source} ${output}
      DEPENDS ${source} tagtext-encode
      COMMENT "Encoding ${name} (${ARG_FORM})"
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
