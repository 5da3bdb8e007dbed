# Target helpers that keep the layering. Each folder's library sees its own
# folder and, through its link dependencies, the folders it depends on, never
# the source root nor platform/ as a whole: each folder has an include root of
# its own in the build tree that holds only a link to the folder, so
# `#include "<folder>/..."` finds that folder and nothing beside it. An
# include of a folder the library does not depend on (one above it, or a
# platform folder beside it) fails to compile. The system's folders are named
# from the source root (`core/...`), the platform's from platform/
# (`win32/...`); a system library sees the platform folders it links, a
# platform library never a system folder. An include that climbs with `..`
# would get round the roots; the build refuses it (tools/check-includes).
include(GoogleTest)

# ridor_platform_library(<name> SOURCES ... [DEPS ...])
function(ridor_platform_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  ridor_include_root(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# ridor_include_root(<target>): gives <target>, a library of the current
# folder, that folder's include root. With HEADERS, the root holds only those
# headers of the folder (a part of the folder that libraries below the rest
# of it use).
function(ridor_include_root target)
  cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(roots ${CMAKE_BINARY_DIR}/include_roots)
  if(folder MATCHES "^platform/(.+)$")
    set(folder ${CMAKE_MATCH_1})
    set(roots ${roots}/platform)
  endif()
  if(ARG_HEADERS)
    set(root ${roots}/${target})
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header IN LISTS ARG_HEADERS)
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endforeach()
  else()
    set(root ${roots}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# ridor_system_library(<name> SOURCES ... [DEPS ...] [HEADERS ...])
# HEADERS: as for ridor_include_root.
function(ridor_system_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS;HEADERS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  ridor_include_root(${name} HEADERS ${ARG_HEADERS})
  target_include_directories(${name} PUBLIC ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# ridor_test(<name> SOURCES ... LIBS ... LABELS <subsystem> <kind> [TIMEOUT s] [PLATFORM]
#            [WRAPPER program])
# One executable per unit; each GoogleTest case becomes one CTest test with
# the given labels. PLATFORM tests use the layer-only test main, which never
# reaches the system's folders. A WRAPPER program runs the test program (its
# listing of the tests included), as umockdev-wrapper does for fake devices.
function(ridor_test name)
  cmake_parse_arguments(ARG "PLATFORM;SERIAL" "TIMEOUT;WRAPPER" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_PLATFORM)
    target_link_libraries(${name} PRIVATE ridor_test_main_platform ${ARG_LIBS})
  else()
    target_link_libraries(${name} PRIVATE ridor_test_main ${ARG_LIBS})
  endif()
  if(ARG_WRAPPER)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${ARG_WRAPPER})
  endif()
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} RUN_SERIAL ${serial})
  # gtest_discover_tests flattens a list-valued property, so the labels are
  # set by a script that CTest runs after discovery has listed the tests.
  set(label_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${label_script}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_script}")
endfunction()
