# Shared build helpers.

# tarq_add_child_dirs([DIR]): adds every immediate subdirectory of DIR
# (default: the current source directory) that carries a CMakeLists.txt,
# in name order.
function(tarq_add_child_dirs)
  set(prefix "")
  if(ARGC GREATER 0)
    set(prefix "${ARGV0}/")
  endif()
  file(GLOB kids RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${prefix} ${CMAKE_CURRENT_SOURCE_DIR}/${prefix}*)
  list(SORT kids)
  foreach(kid IN LISTS kids)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${prefix}${kid}/CMakeLists.txt)
      add_subdirectory(${prefix}${kid})
    endif()
  endforeach()
endfunction()

# Adds every listed directory that carries a CMakeLists.txt, else every
# immediate subdirectory of it that does (so each subsystem owns its folder).
function(tarq_add_subdirs)
  foreach(top IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${top}/CMakeLists.txt)
      add_subdirectory(${top})
    elseif(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${top})
      tarq_add_child_dirs(${top})
    endif()
  endforeach()
endfunction()

# tarq_add_gtest(NAME SOURCES a.cpp ... LIBS x y ... [LABELS unit|e2e|tsan|noasan ...]
#                [ENVIRONMENT VAR=value ...])
# A GoogleTest executable in build/tests/, its cases discovered by CTest.
# The label "unit" puts it into the sanitizer runs (target unit_tests);
# "noasan" keeps it out of the AddressSanitizer run; "tsan" puts it into the
# ThreadSanitizer run (target tsan_tests).
function(tarq_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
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

# tarq_add_script_test(NAME script [args...] [LABELS ...])
# A test that runs a shell script against the built programs.
function(tarq_add_script_test name script)
  cmake_parse_arguments(T "" "" "ARGS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS e2e)
  endif()
  add_test(NAME ${name} COMMAND bash ${script} ${T_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}"
    ENVIRONMENT "LC_ALL=C;NLSPATH=${CMAKE_BINARY_DIR}/bin/%N;TARQ_SOURCE_DIR=${CMAKE_SOURCE_DIR};TARQ_BINARY_DIR=${CMAKE_BINARY_DIR};TARQ_BIN_DIR=${CMAKE_BINARY_DIR}/bin;TARQ_LIB_DIR=${CMAKE_BINARY_DIR}/lib;${T_ENVIRONMENT}")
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
# number) with two different texts fails the build.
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
