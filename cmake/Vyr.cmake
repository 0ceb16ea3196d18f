# Helpers shared by every folder's CMakeLists.

set(VYR_SOURCE_ROOT ${CMAKE_SOURCE_DIR})
set(VYR_RESOURCES_DIR ${CMAKE_SOURCE_DIR}/resources)

# vyr_add_library(name SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Include paths are rooted at the repository, so headers are included as
# "platform/kit/runtime/RunLoop.h". A library's sources share no folder with
# another library's, and a header belongs to its folder's library (the layering
# check, cmake/Layers.cmake, holds both).
function(vyr_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  # Batches of eight sources per compile, as the tests: most of a source's
  # time is the headers it shares with its neighbours. Names in an anonymous
  # namespace or static are seen by the other files of the batch, so they
  # must differ between the files of one library.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  target_compile_definitions(${name} PUBLIC VYR_RESOURCES_DIR="${VYR_RESOURCES_DIR}")
endfunction()

# vyr_test_code_options(target): the compile options of test code (the suites, and
# the gallery's scenes, which only set screens up). Test code is mostly template
# instantiation; optimising it buys nothing.
function(vyr_test_code_options name)
  if(VYR_SANITIZE)
    # In the sanitizer builds, where every suite is compiled, the test code itself is
    # not optimised and has no debug information (failures name their file and line
    # anyway), which halves the cost of its instrumented code. The code under test
    # keeps -Og -g1 and every check.
    target_compile_options(${name} PRIVATE -O0 -g0)
  else()
    target_compile_options(${name} PRIVATE -O1 -g1)
  endif()
  if(VYR_SANITIZE MATCHES "undefined")
    # The code under test carries both sanitizers; the test code itself only the
    # address checks, which keeps the test programs' build a third cheaper.
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined,float-cast-overflow)
  endif()
  # Batches of eight sources per compile: the shared headers (gtest, json) are
  # parsed and instantiated once per batch instead of once per file. A helper
  # in an anonymous namespace is therefore visible to the other files of its
  # batch: give such helpers distinct names or move them to a test-support header.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()

# vyr_add_test(name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [COST s] [ENVIRONMENT VAR=value ...])
# Every suite runs in the address and undefined-behaviour pass of scripts/test.
# LABELS: "tsan" puts the suite in the thread-sanitizer pass as well: give it to every
# suite whose code starts threads. Every suite also gets the label of its folder.
# COST: about how many seconds each test of the suite takes. Without timings of its
# own (a fresh checkout, as CI has) ctest starts tests in the order they were
# declared; the dearest go first, so that a long one does not start last and end alone.
function(vyr_add_test name)
  cmake_parse_arguments(A "" "TIMEOUT;COST" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_executable(${name} ${A_SOURCES})
  vyr_test_code_options(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE VYR_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
                                             VYR_RESOURCES_DIR="${VYR_RESOURCES_DIR}")
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" top "${rel}")
  # Discovered tests lose all but the first item of a list property, so the
  # labels travel as one word ("platform+tsan"); ctest -L matches a regular
  # expression, so -L tsan still selects it.
  set(labels ${top} ${A_LABELS})
  string(REPLACE ";" "+" labels "${labels}")
  set(properties LABELS "${labels}" TIMEOUT ${A_TIMEOUT})
  if(A_COST)
    list(APPEND properties COST ${A_COST})
  endif()
  if(A_ENVIRONMENT)
    # One variable only: like the labels, a list would lose all but its first item.
    list(APPEND properties ENVIRONMENT "${A_ENVIRONMENT}")
  endif()
  # Listing a sanitized binary's tests takes seconds on a busy machine: the
  # default 5-s bound for it failed whole ctest runs there.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${properties})
  foreach(label IN LISTS A_LABELS)
    set_property(GLOBAL APPEND PROPERTY VYR_TESTS_${label} ${name})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VYR_TESTS_all ${name})
endfunction()

# vyr_add_fuzzer(name SOURCES ... LIBS ...)
# The seed corpus lives in a folder named after the target, tests/<area>/.../fuzz/<name>/;
# scripts/test runs every fuzzer for a few seconds from it.
# With VYR_FUZZ (clang) a libFuzzer binary; otherwise a plain program that runs the
# target over the files named on its command line, so the entry point always builds.
function(vyr_add_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(VYR_FUZZ)
    add_executable(${name} ${A_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz_driver.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY VYR_FUZZERS ${name})
endfunction()

# Aggregate targets so the sanitizer builds compile only what their suites need.
function(vyr_finish_test_groups)
  foreach(group tsan all)
    get_property(targets GLOBAL PROPERTY VYR_TESTS_${group})
    add_custom_target(vyr_tests_${group})
    if(targets)
      add_dependencies(vyr_tests_${group} ${targets})
    endif()
  endforeach()
  get_property(fuzzers GLOBAL PROPERTY VYR_FUZZERS)
  add_custom_target(vyr_fuzzers)
  set(lines "")
  if(fuzzers)
    add_dependencies(vyr_fuzzers ${fuzzers})
    foreach(f IN LISTS fuzzers)
      string(APPEND lines "${f} $<TARGET_FILE:${f}>\n")
    endforeach()
  endif()
  # scripts/test reads this list: one "name path" line per fuzzer.
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${lines}")
endfunction()

# vyr_write_target_graph(): writes <build>/targets.cmake, every target of the project
# with its kind, its sources and the project libraries it links, for cmake/Layers.cmake
# (the layering check and the library table of docs/ARCHITECTURE.md). Called once, after
# every folder has added its targets.
function(vyr_write_target_graph)
  set(dirs ${CMAKE_SOURCE_DIR})
  set(all "")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND all ${targets})
    list(APPEND dirs ${subdirs})
  endwhile()
  set(names "")
  foreach(t IN LISTS all)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "LIBRARY$|^EXECUTABLE$")
      list(APPEND names ${t})
    endif()
  endforeach()
  # The project's top folders: an include <folder/...> of one of them names a project
  # header, as a quoted one does.
  get_property(tops DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  list(TRANSFORM tops REPLACE "^.*/" "")
  set(text "# Written at configure time by vyr_write_target_graph (cmake/Vyr.cmake).\n")
  string(APPEND text "set(VYR_ROOT \"${CMAKE_SOURCE_DIR}\")\nset(VYR_ROOTS \"${tops}\")\n"
                     "set(VYR_TARGETS \"${names}\")\n")
  foreach(t IN LISTS names)
    get_target_property(type ${t} TYPE)
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    set(files "")
    foreach(s IN LISTS sources)
      if(NOT sources OR s MATCHES "^\\$<")
        continue()  # no sources, or objects of another target
      endif()
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE s)
      # A file the configure writes into the build tree keeps its full path: the
      # build tree's name is no part of the repository (the table leaves it out).
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${s}" NORMALIZE generated)
      if(NOT generated)
        cmake_path(RELATIVE_PATH s BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
      endif()
      list(APPEND files ${s})
    endforeach()
    # LINK_LIBRARIES: what the target links itself, public or private;
    # INTERFACE_LINK_LIBRARIES: what it passes on to whoever links it (a static
    # library's private links appear there as $<LINK_ONLY:...>, which no name matches).
    # A header-only (interface) library links what it passes on.
    get_target_property(passes ${t} INTERFACE_LINK_LIBRARIES)
    set(links "${passes}")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${t} LINK_LIBRARIES)
    endif()
    foreach(v links passes)
      set(kept "")
      foreach(l IN LISTS ${v})
        if(l IN_LIST names)
          list(APPEND kept ${l})
        endif()
      endforeach()
      set(${v} "${kept}")
    endforeach()
    string(APPEND text "set(VYR_${t}_TYPE ${type})\nset(VYR_${t}_SOURCES \"${files}\")\n"
                       "set(VYR_${t}_LINKS \"${links}\")\nset(VYR_${t}_PASSES \"${passes}\")\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/targets.cmake "${text}")
endfunction()

# vyr_add_subdirs(folder ...): adds each listed sub-folder; a missing one stops the configure.
macro(vyr_add_subdirs)
  foreach(sub ${ARGN})
    add_subdirectory(${sub})
  endforeach()
endmacro()
