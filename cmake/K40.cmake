# The groups whose code handles raw bytes, buffers and texts: the sanitizer build runs every
# test of theirs (label `sanitize`); other groups label the cases worth it (k40_add_labels).
# The target k40_tests_sanitize builds just what those tests need.
set(K40_SANITIZED_GROUPS markup station model form link)
add_custom_target(k40_tests_sanitize)

# Every test is compiled with the same definitions, so that two precompiled headers (Qt's core
# and test headers; and those with the widgets) serve them all: parsing Qt's headers took more
# than half of a test's compile time. GCC uses a precompiled header only where each definition
# it was made with is the same, so the test-case folders Qt's test library passes in are made
# one for all tests (no test looks up data by them). A test whose definitions still differ is
# compiled without it, just slower (-Winvalid-pch says so).
function(k40_test_compile_setup target)
  target_compile_definitions(${target} PRIVATE
    K40_SOURCE_DIR="${PROJECT_SOURCE_DIR}" K40_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set_target_properties(${target} PROPERTIES QT_TESTCASE_BUILDDIR ${PROJECT_BINARY_DIR}/tests)
  target_compile_options(${target} PRIVATE -Winvalid-pch)
endfunction()

get_target_property(k40_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(TRANSFORM k40_test_definitions REPLACE "^QT_TESTCASE_SOURCEDIR=.*"
  "QT_TESTCASE_SOURCEDIR=\"${PROJECT_SOURCE_DIR}/tests\"")
set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${k40_test_definitions}")

# k40_add_test_pch(<name> <Qt targets> HEADERS <headers>): a library that only makes a
# precompiled header for the tests to share.
function(k40_add_test_pch name)
  cmake_parse_arguments(P "" "" "LIBS;HEADERS" ${ARGN})
  add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/tests/support/pch_host.cpp)
  target_link_libraries(${name} PRIVATE Qt6::Test ${P_LIBS})
  k40_test_compile_setup(${name})
  target_precompile_headers(${name} PRIVATE ${P_HEADERS})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
endfunction()

# k40_links_widgets(<out> <targets>...): whether any of the targets links Qt Widgets, directly
# or through the layers it links.
function(k40_links_widgets out)
  set(found OFF)
  foreach(t IN LISTS ARGN)
    if(t STREQUAL "Qt6::Widgets")
      set(found ON)
    elseif(TARGET ${t} AND NOT t MATCHES "^Qt6::")
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
      else()
        get_target_property(libs ${t} LINK_LIBRARIES)
      endif()
      if(libs)
        k40_links_widgets(sub ${libs})
        if(sub)
          set(found ON)
        endif()
      endif()
    endif()
    if(found)
      break()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# k40_add_test(<source> [LINE] [SOURCES <more files...>] [LIBS <targets...>])
# One QtTest executable registered with CTest, run offscreen with a private runtime dir.
# It is named <folder>_<name> from tests/<folder>/tst_<name>.cpp, so the file says what the
# test is called. Its CTest label is the folder, and the target k40_tests_<folder> builds
# every test of that folder. Every test links the shared test doubles.
# LINE marks a test that spends its time waiting on a simulated radio's line, not computing:
# each of its test functions and data rows becomes a CTest test of its own,
# <name>/<function>[:<row>], labelled `line` as well, so that many run side by side while the
# cores would otherwise sit idle.
function(k40_add_test source)
  cmake_parse_arguments(T "LINE" "" "SOURCES;LIBS" ${ARGN})
  file(RELATIVE_PATH group ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(stem ${source} NAME_WE)
  string(REGEX REPLACE "^tst_" "" stem ${stem})
  set(name ${group}_${stem})
  if(NOT TARGET k40_tests_${group})
    add_custom_target(k40_tests_${group})
  endif()
  add_dependencies(k40_tests_${group} ${name})
  add_executable(${name} ${source} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test k40_test_support ${T_LIBS})
  k40_test_compile_setup(${name})
  k40_links_widgets(widgets ${T_LIBS})
  if(widgets)
    target_precompile_headers(${name} REUSE_FROM k40_test_pch_widgets)
  else()
    target_precompile_headers(${name} REUSE_FROM k40_test_pch_core)
  endif()
  set(environment
    "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${PROJECT_BINARY_DIR}/xdg-runtime")
  set(labels ${group})
  # A group's timing scenarios on the line run once: the same code runs under the sanitizers
  # in the group's other tests.
  if(group IN_LIST K40_SANITIZED_GROUPS AND NOT T_LINE)
    list(APPEND labels sanitize)
    add_dependencies(k40_tests_sanitize ${name})
  endif()
  if(NOT T_LINE)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "${environment}" TIMEOUT 600 LABELS "${labels}")
    return()
  endif()
  list(APPEND labels line)
  # The cases are listed by the built binary itself (-datatags), so none can be missed.
  set(cases ${CMAKE_CURRENT_BINARY_DIR}/${name}_cases.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env ${environment}
            ${CMAKE_COMMAND} -DTEST=$<TARGET_FILE:${name}> -DOUT=${cases}
            -P ${PROJECT_SOURCE_DIR}/cmake/list_test_cases.cmake
    BYPRODUCTS ${cases} VERBATIM)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include}
    "if(NOT EXISTS \"${cases}\")\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "  return()\n"
    "endif()\n"
    "include(\"${cases}\")\n")
  k40_add_case_runs(${include} ${name} "" "${environment}" "${labels}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
  set_property(GLOBAL PROPERTY K40_CASES_${name} ${include})
  set_property(GLOBAL PROPERTY K40_LABELS_${name} "${labels}")
endfunction()

# k40_add_labels(<test> <label>... [FUNCTIONS <function>...]): more CTest labels for a test,
# or for the cases of FUNCTIONS of a test split into cases. scripts/test picks passes by
# label: `sanitize` runs again in the sanitizer build, `permissions` as an ordinary user.
function(k40_add_labels name)
  cmake_parse_arguments(A "" "" "FUNCTIONS" ${ARGN})
  if(sanitize IN_LIST A_UNPARSED_ARGUMENTS)
    add_dependencies(k40_tests_sanitize ${name})
  endif()
  get_property(include GLOBAL PROPERTY K40_CASES_${name})
  if(NOT include)
    if(A_FUNCTIONS)
      message(FATAL_ERROR "${name} is not split into cases: label it whole")
    endif()
    set_property(TEST ${name} APPEND PROPERTY LABELS ${A_UNPARSED_ARGUMENTS})
    return()
  endif()
  # Labels the cases anew: a case keeps the labels of the last call that names it.
  get_property(labels GLOBAL PROPERTY K40_LABELS_${name})
  list(APPEND labels ${A_UNPARSED_ARGUMENTS})
  k40_set_case_property(${name} LABELS "${labels}" FUNCTIONS ${A_FUNCTIONS})
endfunction()

# Appends to a split test's CTest include file a loop over the binary's cases (`c`, and its
# function `f`), all or those of the functions listed, running `body` for each.
function(k40_case_loop include functions body)
  file(APPEND ${include} "set(only \"${functions}\")
foreach(c IN LISTS cases)
  string(REGEX REPLACE \":.*\" \"\" f \"\${c}\")
  list(FIND only \"\${f}\" i)
  if(NOT only STREQUAL \"\" AND i EQUAL -1)
    continue()
  endif()
${body}endforeach()
")
endfunction()

# One CTest test per case of a split test, named <name>/<function>[:<row>]<suffix>; with
# FUNCTIONS, only the cases of those functions.
function(k40_add_case_runs include name suffix environment labels)
  cmake_parse_arguments(R "" "" "FUNCTIONS" ${ARGN})
  k40_case_loop(${include} "${R_FUNCTIONS}" "  add_test(\"${name}/\${c}${suffix}\" \"\${exe}\" \"\${c}\")
  set_tests_properties(\"${name}/\${c}${suffix}\" PROPERTIES
    ENVIRONMENT \"${environment}\" TIMEOUT 600 LABELS \"${labels}\")
")
endfunction()

# k40_set_case_property(<test> <property> <value> [FUNCTIONS <function>...]): a CTest property
# of the cases of a split test, all or those of FUNCTIONS. A COST starts long cases first on a
# fresh tree, before CTest has timed them, so they do not end the pass alone.
function(k40_set_case_property name property value)
  cmake_parse_arguments(P "" "" "FUNCTIONS" ${ARGN})
  get_property(include GLOBAL PROPERTY K40_CASES_${name})
  if(NOT include)
    message(FATAL_ERROR "${name} is not split into cases")
  endif()
  k40_case_loop(${include} "${P_FUNCTIONS}"
    "  set_tests_properties(\"${name}/\${c}\" PROPERTIES ${property} \"${value}\")\n")
endfunction()

# k40_add_locale_run(<test>... [FUNCTIONS <function>...]): runs each test again under a Russian
# locale (decimal comma), where the C library's number formatting differs from the "." the
# program must write. A test split into cases (LINE) reruns the cases of FUNCTIONS, or all.
function(k40_add_locale_run)
  cmake_parse_arguments(L "" "" "FUNCTIONS" ${ARGN})
  set(environment "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${PROJECT_BINARY_DIR}/xdg-runtime;LANG=ru_RU.UTF-8;LC_ALL=ru_RU.UTF-8")
  foreach(name IN LISTS L_UNPARSED_ARGUMENTS)
    get_property(include GLOBAL PROPERTY K40_CASES_${name})
    if(include)
      k40_add_case_runs(${include} ${name} "@ru_RU" "${environment}" "line"
        FUNCTIONS ${L_FUNCTIONS})
    else()
      add_test(NAME ${name}@ru_RU COMMAND ${name})
      set_tests_properties(${name}@ru_RU PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 600)
    endif()
  endforeach()
endfunction()

file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/xdg-runtime)
file(CHMOD ${PROJECT_BINARY_DIR}/xdg-runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# Adds every folder below the current one that has a CMakeLists.txt (one group each), so a
# new group of tests, benchmarks or tools needs no edit here.
function(k40_add_groups)
  file(GLOB groups LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT groups)
  foreach(g IN LISTS groups)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${g}/CMakeLists.txt)
      add_subdirectory(${g})
    endif()
  endforeach()
endfunction()
