# Shared compile settings and helpers for every folder of the project.

add_library(pelorin_options INTERFACE)
target_compile_options(pelorin_options INTERFACE -Wall -Wextra)
if(PELORIN_WERROR)
  target_compile_options(pelorin_options INTERFACE -Werror)
endif()
if(PELORIN_SANITIZE)
  target_compile_options(pelorin_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(pelorin_options INTERFACE -fsanitize=address,undefined)
endif()

# pelorin_library(<folder> DEPS <libs...>)
# One static library per folder of src/, made from every source file in it.
function(pelorin_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(pelorin_${name} STATIC ${_sources})
  target_include_directories(pelorin_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(pelorin_${name} PUBLIC pelorin_options ${ARG_DEPS})
endfunction()

# pelorin_test_folder(<folder> DEPS <libs...>)
# One GoogleTest program per folder of tests/, registered with CTest under the folder's label.
function(pelorin_test_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${name} ${_sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(test_${name} PRIVATE PELORIN_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(test_${name}
    PROPERTIES LABELS ${name} ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1"
    DISCOVERY_TIMEOUT 60)
endfunction()
