# The layering check (cmake/Layers.cmake) over the small tree beside this file, one
# target graph per case: what it must let through, and each include it must name.
#   cmake -DLAYERS=<repo>/cmake/Layers.cmake -DWORK=<scratch folder> -P LayersTest.cmake
cmake_minimum_required(VERSION 3.25)
set(fixture "${CMAKE_CURRENT_LIST_DIR}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")

# target(name TYPE SOURCES ... [LINKS ...] [PASSES ...]): one target of the case's graph.
macro(target name)
  cmake_parse_arguments(T "" "TYPE" "SOURCES;LINKS;PASSES" ${ARGN})
  string(APPEND graph "set(VYR_${name}_TYPE ${T_TYPE})\nset(VYR_${name}_SOURCES \"${T_SOURCES}\")\n"
                      "set(VYR_${name}_LINKS \"${T_LINKS}\")\nset(VYR_${name}_PASSES \"${T_PASSES}\")\n")
  list(APPEND names ${name})
endmacro()

# expect(case MODE mode COUNT n|ok [SAYS text ...] [ROOTS folder ...]): runs the check over
# the graph built since the last expect, whose top folders are ROOTS (by default every
# folder of the small tree); ok: it passes; n: it fails naming n problems, each text among them.
function(expect case)
  cmake_parse_arguments(E "" "MODE;COUNT" "SAYS;ROOTS" ${ARGN})
  if(NOT DEFINED E_ROOTS)
    set(E_ROOTS low mid top two tests)
  endif()
  set(file "${WORK}/${case}.cmake")
  file(WRITE "${file}" "set(VYR_ROOT \"${fixture}\")\nset(VYR_ROOTS \"${E_ROOTS}\")\n"
                       "set(VYR_TARGETS \"${names}\")\n${graph}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DGRAPH=${file} -DMODE=${E_MODE} -P ${LAYERS}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(said "${out}${err}")
  set(wrong "")
  if(E_COUNT STREQUAL "ok")
    if(NOT rc EQUAL 0)
      set(wrong "expected to pass, failed")
    endif()
  elseif(rc EQUAL 0)
    set(wrong "expected to fail, passed")
  elseif(NOT said MATCHES "${E_COUNT} problem\\(s\\) in the layers")
    set(wrong "expected ${E_COUNT} problem(s)")
  endif()
  foreach(text IN LISTS E_SAYS)
    string(FIND "${said}" "${text}" at)
    if(at LESS 0)
      string(APPEND wrong "; missing: ${text}")
    endif()
  endforeach()
  if(wrong)
    set(failures "${failures}\n${case}: ${wrong}\n--- it said:\n${said}" PARENT_SCOPE)
  endif()
endfunction()

macro(new_graph)
  set(graph "")
  set(names "")
endmacro()

# A public link is passed on: top may include what mid includes publicly.
new_graph()
target(low TYPE STATIC_LIBRARY SOURCES low/Low.cpp)
target(mid TYPE STATIC_LIBRARY SOURCES mid/Mid.cpp LINKS low PASSES low)
target(top TYPE EXECUTABLE SOURCES top/Top.cpp LINKS mid)
expect(public_link_passed_on MODE includes COUNT ok)

# A private link is not: mid's own header may include low, top may not.
new_graph()
target(low TYPE STATIC_LIBRARY SOURCES low/Low.cpp)
target(mid TYPE STATIC_LIBRARY SOURCES mid/Mid.cpp LINKS low)
target(top TYPE EXECUTABLE SOURCES top/Top.cpp LINKS mid)
expect(private_link_kept MODE includes COUNT 1
       SAYS "top/Top.cpp (top) includes low/Low.h of low, which top does not link")

# Nothing linked: both of top's includes are named.
new_graph()
target(low TYPE STATIC_LIBRARY SOURCES low/Low.cpp)
target(mid TYPE STATIC_LIBRARY SOURCES mid/Mid.cpp LINKS low PASSES low)
target(top TYPE EXECUTABLE SOURCES top/Top.cpp)
expect(nothing_linked MODE includes COUNT 2
       SAYS "top/Top.cpp (top) includes mid/Mid.h of mid, which top does not link"
            "top/Top.cpp (top) includes low/Low.h of low, which top does not link")

# An include in angle brackets of a header under a top folder is a project include
# as a quoted one is; <string> is not. The top folders come from the graph: under
# a folder not among them, the same include is no project's.
new_graph()
target(low TYPE STATIC_LIBRARY SOURCES low/Low.cpp)
target(top TYPE STATIC_LIBRARY SOURCES top/TopAngle.cpp)
expect(angle_include_unlinked MODE includes COUNT 1
       SAYS "top/TopAngle.cpp (top) includes low/Low.h of low, which top does not link")
expect(angle_include_outside_the_roots MODE includes COUNT ok ROOTS mid top two tests)
new_graph()
target(low TYPE STATIC_LIBRARY SOURCES low/Low.cpp)
target(top TYPE STATIC_LIBRARY SOURCES top/TopAngle.cpp LINKS low)
expect(angle_include_linked MODE includes COUNT ok)

# A library's header that reaches past its links is named in the library, not in
# every target that includes it.
new_graph()
target(low TYPE STATIC_LIBRARY SOURCES low/Low.cpp)
target(mid TYPE STATIC_LIBRARY SOURCES mid/Mid.cpp)
target(top TYPE EXECUTABLE SOURCES top/Top.cpp LINKS mid low)
expect(header_past_its_library MODE includes COUNT 1
       SAYS "mid/Mid.h (mid) includes low/Low.h of low, which mid does not link")

# A folder holds the sources of one library: two libraries in one folder are named,
# however they link, and whether or not a header lists itself with one of them.
new_graph()
target(a TYPE STATIC_LIBRARY SOURCES two/A.cpp)
target(b TYPE STATIC_LIBRARY SOURCES two/B.cpp LINKS a PASSES a)
expect(folder_of_two_libraries MODE includes COUNT 1
       SAYS "two/ holds sources of 2 libraries (a, b): give each a folder of its own")
new_graph()
target(a TYPE STATIC_LIBRARY SOURCES two/A.cpp two/Shared.h)
target(b TYPE STATIC_LIBRARY SOURCES two/B.cpp LINKS a PASSES a)
expect(folder_of_two_libraries_listed_header MODE includes COUNT 1
       SAYS "two/ holds sources of 2 libraries (a, b)")

# A header without a source of its own belongs to its folder's library.
new_graph()
target(low TYPE STATIC_LIBRARY SOURCES low/Low.cpp)
target(top TYPE STATIC_LIBRARY SOURCES top/TopOnly.cpp)
expect(header_of_its_folder_unlinked MODE includes COUNT 1
       SAYS "top/TopOnly.cpp (top) includes low/LowOnly.h of low, which top does not link")
new_graph()
target(low TYPE STATIC_LIBRARY SOURCES low/Low.cpp)
target(top TYPE STATIC_LIBRARY SOURCES top/TopOnly.cpp LINKS low)
expect(header_of_its_folder_linked MODE includes COUNT ok)

# A header of no library (a test's, included beside it) is checked in the target
# that compiles its includer.
new_graph()
target(low TYPE STATIC_LIBRARY SOURCES low/Low.cpp)
target(helper_test TYPE EXECUTABLE SOURCES tests/HelperTest.cpp)
expect(test_header_unlinked MODE includes COUNT 1
       SAYS "tests/Helper.h (helper_test) includes low/Low.h of low, which helper_test does not link")
new_graph()
target(low TYPE STATIC_LIBRARY SOURCES low/Low.cpp)
target(helper_test TYPE EXECUTABLE SOURCES tests/HelperTest.cpp LINKS low)
expect(test_header_linked MODE includes COUNT ok)

# A target that compiles a library's source itself may include the header beside it.
new_graph()
target(low TYPE STATIC_LIBRARY SOURCES low/Low.cpp)
target(low_fuzzer TYPE EXECUTABLE SOURCES tests/LowFuzzer.cpp low/Low.cpp)
expect(compiles_the_source MODE includes COUNT ok)

# A source the configure writes into the build tree is checked where it is.
set(made "${WORK}/build/made/Made.cpp")
file(WRITE "${made}" "#include \"low/Low.h\"\nint made() { return low(); }\n")
new_graph()
target(low TYPE STATIC_LIBRARY SOURCES low/Low.cpp)
target(made TYPE STATIC_LIBRARY SOURCES "${made}")
expect(generated_source_unlinked MODE includes COUNT 1
       SAYS "${made} (made) includes low/Low.h of low, which made does not link")
new_graph()
target(low TYPE STATIC_LIBRARY SOURCES low/Low.cpp)
target(made TYPE STATIC_LIBRARY SOURCES "${made}" LINKS low)
expect(generated_source_linked MODE includes COUNT ok)

# The table: bottom up by layer, the private links in italics, executables and the
# build tree's folders left out.
new_graph()
target(low TYPE STATIC_LIBRARY SOURCES low/Low.cpp)
target(mid TYPE STATIC_LIBRARY SOURCES mid/Mid.cpp "${made}" LINKS low PASSES low)
target(top TYPE STATIC_LIBRARY SOURCES top/Top.cpp two/A.cpp LINKS mid low PASSES mid)
target(helper_test TYPE EXECUTABLE SOURCES tests/HelperTest.cpp LINKS top)
expect(table MODE table COUNT ok
       SAYS "| 0 | `low` | `low/` |  |\n| 1 | `mid` | `mid/` | low |\n| 2 | `top` | `top/`, `two/` | mid, *low* |\n")

if(failures)
  message(FATAL_ERROR "The layering check's cases:${failures}")
endif()
message(STATUS "The layering check's cases: all as expected")
