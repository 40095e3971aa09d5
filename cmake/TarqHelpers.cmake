# Shared build helpers.

# tarq_check_subdirs(DIR ...): fails the configure when a folder of the
# tree carries a CMakeLists.txt but is not one of the listed folders, so a
# new folder cannot be left out of the build without anybody noticing.
function(tarq_check_subdirs)
  set(patterns "")
  foreach(top src platform tests tools bench fuzz)
    list(APPEND patterns ${CMAKE_SOURCE_DIR}/${top}/CMakeLists.txt)
  endforeach()
  file(GLOB_RECURSE lists RELATIVE ${CMAKE_SOURCE_DIR} ${patterns})
  foreach(f IN LISTS lists)
    get_filename_component(dir ${f} DIRECTORY)
    if(NOT dir IN_LIST ARGN)
      message(FATAL_ERROR "${dir}/CMakeLists.txt is not built: add ${dir} to TARQ_SUBDIRS in the top CMakeLists.txt")
    endif()
  endforeach()
endfunction()

# tarq_bison_grammar(NAME GRAMMAR file.y TOKENS list.def TYPE tag
#                    [COMPILE_FLAGS flags])
# A bison grammar whose terminals come from a token list, the one place
# their codes are written (the lexer adapter makes its constants from the
# same list). Each row of the list, TOKEN(NAME, CODE, "ALIAS"), becomes
# "%token <tag> NAME CODE "ALIAS"" (no alias when it is ""), written into
# the grammar in place of its line @TOKEN_DECLARATIONS@. The generated
# parser is in BISON_<NAME>_OUTPUTS, as with bison_target. A malformed row,
# a name or code given twice, or a grammar without the line fails the
# configure.
function(tarq_bison_grammar name)
  cmake_parse_arguments(G "" "GRAMMAR;TOKENS;TYPE" "COMPILE_FLAGS" ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${G_GRAMMAR} ${G_TOKENS})
  file(STRINGS ${G_TOKENS} rows REGEX "^TOKEN\\(")
  set(decls "")
  set(seen_names "")
  set(seen_codes "")
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^TOKEN\\(([A-Za-z_][A-Za-z0-9_]*), ([0-9]+), (\"[^\"]*\")\\)( *//.*)?$")
      message(FATAL_ERROR "${G_TOKENS}: malformed row: ${row}")
    endif()
    set(tok ${CMAKE_MATCH_1})
    set(code ${CMAKE_MATCH_2})
    set(alias ${CMAKE_MATCH_3})
    if(tok IN_LIST seen_names OR code IN_LIST seen_codes)
      message(FATAL_ERROR "${G_TOKENS}: ${tok} or ${code} given twice")
    endif()
    list(APPEND seen_names ${tok})
    list(APPEND seen_codes ${code})
    if(alias STREQUAL "\"\"")
      string(APPEND decls "%token <${G_TYPE}> ${tok} ${code}\n")
    else()
      string(APPEND decls "%token <${G_TYPE}> ${tok} ${code} ${alias}\n")
    endif()
  endforeach()
  if(NOT rows)
    message(FATAL_ERROR "${G_TOKENS}: no TOKEN rows")
  endif()
  file(READ ${G_GRAMMAR} text)
  string(FIND "${text}" "\n@TOKEN_DECLARATIONS@\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${G_GRAMMAR}: no line @TOKEN_DECLARATIONS@ for the terminals of ${G_TOKENS}")
  endif()
  string(REPLACE "\n@TOKEN_DECLARATIONS@\n" "\n${decls}" text "${text}")
  get_filename_component(base ${G_GRAMMAR} NAME_WE)
  set(grammar ${CMAKE_CURRENT_BINARY_DIR}/${base}.y)
  # Rewritten only when it changes, so a configure does not rerun bison.
  file(WRITE ${grammar}.new "${text}")
  configure_file(${grammar}.new ${grammar} COPYONLY)
  bison_target(${name} ${grammar} ${CMAKE_CURRENT_BINARY_DIR}/${base}.tab.cpp
               COMPILE_FLAGS "${G_COMPILE_FLAGS}")
  set(BISON_${name}_OUTPUTS ${BISON_${name}_OUTPUTS} PARENT_SCOPE)
endfunction()

# tarq_add_gtest(NAME SOURCES X_test.cpp [more.cpp ...] LIBS x y ...
#                [LABELS unit|e2e|noasan ...] [ENVIRONMENT VAR=value ...])
# The one way to register a GoogleTest program: an executable in
# build/tests/, its cases discovered by CTest. The first source is the test
# file and must be named X_test.cpp, or X_threads_test.cpp for a threaded
# test, which then also gets the label "tsan" (the ThreadSanitizer run,
# target tsan_tests). The label "unit" (the default) puts it into the
# sanitizer runs (target unit_tests); "noasan" keeps it out of the
# AddressSanitizer run.
function(tarq_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT T_SOURCES)
    message(FATAL_ERROR "tarq_add_gtest(${name}): no SOURCES")
  endif()
  list(GET T_SOURCES 0 test_file)
  get_filename_component(test_file ${test_file} NAME)
  if(NOT test_file MATCHES "_test\\.cpp$")
    message(FATAL_ERROR "tarq_add_gtest(${name}): the test file ${test_file} must be named X_test.cpp (threaded: X_threads_test.cpp)")
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(test_file MATCHES "_threads_test\\.cpp$")
    list(APPEND T_LABELS tsan)
    list(REMOVE_DUPLICATES T_LABELS)
  elseif("tsan" IN_LIST T_LABELS)
    message(FATAL_ERROR "tarq_add_gtest(${name}): a test run under ThreadSanitizer is named X_threads_test.cpp, not ${test_file}")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    TARQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TARQ_BINARY_DIR="${CMAKE_BINARY_DIR}"
    TARQ_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    TARQ_LIB_DIR="${CMAKE_BINARY_DIR}/lib")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # gtest_discover_tests splits list-valued PROPERTIES into words, so the
  # labels and environment are set by a file that CTest includes after the
  # discovered cases are known.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS)
  set(env "LC_ALL=C;NLSPATH=${CMAKE_BINARY_DIR}/bin/%N;TARQ_SOURCE_DIR=${CMAKE_SOURCE_DIR};TARQ_BINARY_DIR=${CMAKE_BINARY_DIR};TARQ_BIN_DIR=${CMAKE_BINARY_DIR}/bin;TARQ_LIB_DIR=${CMAKE_BINARY_DIR}/lib")
  if(T_ENVIRONMENT)
    string(APPEND env ";${T_ENVIRONMENT}")
  endif()
  set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_props.cmake)
  file(WRITE ${props_file}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    LABELS [==[${T_LABELS}]==]\n"
    "    ENVIRONMENT [==[${env}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
  foreach(l IN LISTS T_LABELS)
    set_property(GLOBAL APPEND PROPERTY TARQ_TESTS_${l} ${name})
  endforeach()
endfunction()

# tarq_add_script_test(NAME script [ARGS args...] [LABELS ...]
#                      [ENVIRONMENT VAR=value ...] [DEPENDS target ...])
# A test that runs a shell script against the built programs. DEPENDS names
# the targets the script runs; with the label "unit" they are built by
# unit_tests, so the script also runs in the AddressSanitizer run.
function(tarq_add_script_test name script)
  cmake_parse_arguments(T "" "" "ARGS;LABELS;ENVIRONMENT;DEPENDS" ${ARGN})
  if(NOT EXISTS ${script})
    message(FATAL_ERROR "tarq_add_script_test(${name}): ${script} does not exist")
  endif()
  if(NOT T_LABELS)
    set(T_LABELS e2e)
  endif()
  add_test(NAME ${name} COMMAND bash ${script} ${T_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}"
    ENVIRONMENT "LC_ALL=C;NLSPATH=${CMAKE_BINARY_DIR}/bin/%N;TARQ_SOURCE_DIR=${CMAKE_SOURCE_DIR};TARQ_BINARY_DIR=${CMAKE_BINARY_DIR};TARQ_BIN_DIR=${CMAKE_BINARY_DIR}/bin;TARQ_LIB_DIR=${CMAKE_BINARY_DIR}/lib;${T_ENVIRONMENT}")
  foreach(l IN LISTS T_LABELS)
    set_property(GLOBAL APPEND PROPERTY TARQ_TESTS_${l} ${T_DEPENDS})
  endforeach()
endfunction()

function(tarq_finish_test_groups)
  get_property(unit GLOBAL PROPERTY TARQ_TESTS_unit)
  get_property(tsan GLOBAL PROPERTY TARQ_TESTS_tsan)
  add_custom_target(unit_tests)
  add_dependencies(unit_tests catalogue)
  if(unit)
    add_dependencies(unit_tests ${unit})
  endif()
  add_custom_target(tsan_tests)
  add_dependencies(tsan_tests catalogue)
  if(tsan)
    add_dependencies(tsan_tests ${tsan})
  endif()
endfunction()

# The message catalogue: every (set, number, default text) written in the
# sources as nlsGetMsg(S, N, "text") or NLSMSG(S, N, "text") with literal S
# and N goes into trov.msg; gencat turns it into bin/trov.cat. One (set,
# number) with two different texts fails the build. The collector reads
# every file under src/ and platform/, headers and grammars included, so no
# message is missed whatever target its file belongs to.
function(tarq_message_catalogue)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h
       ${CMAKE_SOURCE_DIR}/src/*.y
       ${CMAKE_SOURCE_DIR}/platform/*.cpp ${CMAKE_SOURCE_DIR}/platform/*.h)
  list(SORT srcs)
  set(list_file ${CMAKE_BINARY_DIR}/catalogue-sources.txt)
  string(REPLACE ";" "\n" lines "${srcs}")
  file(WRITE ${list_file}.in "${lines}\n")
  configure_file(${list_file}.in ${list_file} COPYONLY)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/trov.msg
    COMMAND msgextract ${list_file} ${CMAKE_BINARY_DIR}/trov.msg
    DEPENDS msgextract ${srcs} ${list_file}
    COMMENT "Collecting catalogue messages")
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/bin/trov.cat
    COMMAND ${CMAKE_COMMAND} -E rm -f ${CMAKE_BINARY_DIR}/bin/trov.cat
    COMMAND gencat ${CMAKE_BINARY_DIR}/bin/trov.cat ${CMAKE_BINARY_DIR}/trov.msg
    DEPENDS ${CMAKE_BINARY_DIR}/trov.msg
    COMMENT "Building trov.cat")
  add_custom_target(catalogue ALL DEPENDS ${CMAKE_BINARY_DIR}/bin/trov.cat)
endfunction()
