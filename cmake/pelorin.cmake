# Shared compile settings and helpers for every folder of the project.

add_library(pelorin_options INTERFACE)
target_compile_options(pelorin_options INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
                       -Woverloaded-virtual $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)
# Hardening as a distribution package builds it: stack protector, checked libc calls in
# optimised builds (they need optimisation), and a read-only relocation table bound at load.
target_compile_options(pelorin_options INTERFACE -fstack-protector-strong
                       $<$<CONFIG:Release>:-D_FORTIFY_SOURCE=2>)
target_link_options(pelorin_options INTERFACE -Wl,-z,relro,-z,now)
if(PELORIN_WERROR)
  target_compile_options(pelorin_options INTERFACE -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports -Wrestrict inside std::string::replace at -O2 where there is no overlap
  # (a known false positive of that release); keep it a warning so optimised -Werror builds work.
  target_compile_options(pelorin_options INTERFACE -Wno-error=restrict)
endif()
if(PELORIN_SANITIZE)
  target_compile_options(pelorin_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(pelorin_options INTERFACE -fsanitize=address,undefined)
endif()

if(PELORIN_TSAN)
  if(PELORIN_SANITIZE)
    message(FATAL_ERROR "PELORIN_TSAN and PELORIN_SANITIZE cannot be combined")
  endif()
  target_compile_options(pelorin_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(pelorin_options INTERFACE -fsanitize=thread)
endif()

if(PELORIN_FUZZ)
  # Instrument the libraries too, so the fuzzer sees the coverage of the readers it drives.
  target_compile_options(pelorin_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# pelorin_library(<folder> [SUBFOLDERS] DEPS <libs...>)
# One static library per folder of src/, made from every source file in it. SUBFOLDERS: the
# folder's parts live in subfolders of it, whose sources belong to the same library.
function(pelorin_library name)
  cmake_parse_arguments(ARG "SUBFOLDERS" "" "DEPS" ${ARGN})
  if(ARG_SUBFOLDERS)
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(pelorin_${name} STATIC ${_sources})
  target_include_directories(pelorin_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(pelorin_${name} PUBLIC pelorin_options ${ARG_DEPS})
endfunction()

# pelorin_test_folder(<folder> [OFFSCREEN] [SUBFOLDERS] DEPS <libs...>)
# One GoogleTest program per folder of tests/, registered with CTest under the folder's label.
# OFFSCREEN: the tests show forms, on Qt's offscreen platform (no display needed, in CI too).
# SUBFOLDERS: the tests are grouped in subfolders that mirror those of the source folder.
function(pelorin_test_folder name)
  cmake_parse_arguments(ARG "OFFSCREEN;SUBFOLDERS" "" "DEPS" ${ARGN})
  if(ARG_SUBFOLDERS)
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(test_${name} ${_sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(test_${name} PRIVATE PELORIN_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  # Shared fixtures live in tests/support/.
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Parameterised tests are named by their index or their name generator, never by a dump of
  # their value: CTest pads every line of its output to the longest name.
  gtest_discover_tests(test_${name} NO_PRETTY_VALUES PROPERTIES LABELS ${name} DISCOVERY_TIMEOUT 60)
  if(ARG_OFFSCREEN)
    # One program main for every folder of tests that shows forms.
    target_sources(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/offscreen_test_main.cpp)
    # Qt and fontconfig keep some allocations for the life of the process; the suppressions name
    # those libraries only. The test list is known only once the program is built, so the
    # environment is set by a script that CTest runs after the discovered tests are defined.
    set(_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_test_environment.cmake)
    file(WRITE ${_script}
      "if(DEFINED test_${name}_TESTS)\n"
      "  set_tests_properties(\${test_${name}_TESTS} PROPERTIES ENVIRONMENT_MODIFICATION\n"
      "    \"QT_QPA_PLATFORM=set:offscreen;LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/data/lsan_qt.supp:print_suppressions=0\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_script})
  endif()
endfunction()

# pelorin_freed_blocks_test(<folder> <source> DEPS <libs...>)
# The test tests/<folder>/freed_blocks/<source> replaces the global operator new and delete to
# look into what is freed (support/freed_blocks_watch.h): it is taken out of the folder's program
# into test_<folder>_freed_blocks, a program of its own, so the replacement reaches no other test.
function(pelorin_freed_blocks_test name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  get_target_property(_tests test_${name} SOURCES)
  list(FILTER _tests EXCLUDE REGEX "/freed_blocks/")
  set_property(TARGET test_${name} PROPERTY SOURCES ${_tests})
  add_executable(test_${name}_freed_blocks freed_blocks/${source})
  target_link_libraries(test_${name}_freed_blocks PRIVATE ${ARG_DEPS} GTest::gtest
                        GTest::gtest_main Threads::Threads)
  target_include_directories(test_${name}_freed_blocks PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(test_${name}_freed_blocks PROPERTIES LABELS ${name} DISCOVERY_TIMEOUT 60)
endfunction()
