# Helpers that give every folder the same shape of target.

# Headers nearly every file includes, parsed once into a precompiled header
# that every target reuses: most of a file's compile time is spent in them.
# One header serves the libraries and the program (ovik_pch), another the
# tests, which are compiled with their own flags (ovik_test_pch). A target
# that reuses a header must be compiled with the same code-generation flags;
# GCC warns (-Winvalid-pch) and parses the headers again when it is not.
set(OVIK_PCH_HEADERS
  <QByteArray> <QDateTime> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
  <QJsonValue> <QList> <QMap> <QObject> <QString> <QStringList> <QUrl> <QUuid>
  <QVariant> <algorithm> <functional> <memory> <optional> <vector>)
set(OVIK_TEST_PCH_HEADERS ${OVIK_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

# Test programs are compiled for a quick build rather than for speed (about
# three times faster than -O2 -g): the code under test, and the shared test
# fixtures, keep the build type's flags; the test programs' own files take
# these, after the build type's, so they win. Empty in a sanitizer build.
set(OVIK_TEST_COMPILE_OPTIONS "")
if(NOT OVIK_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
  set(OVIK_TEST_COMPILE_OPTIONS -O0 -g1)
endif()

# ovik_test_flags(<target>): the tests' compile options on a test target.
function(ovik_test_flags target)
  if(OVIK_TEST_COMPILE_OPTIONS)
    target_compile_options(${target} PRIVATE ${OVIK_TEST_COMPILE_OPTIONS})
  endif()
endfunction()

# The two precompiled-header targets, made once (see above).
function(ovik_make_pch_targets)
  if(TARGET ovik_pch)
    return()
  endif()
  set(stub "${CMAKE_BINARY_DIR}/ovik_pch_stub.cpp")
  file(CONFIGURE OUTPUT "${stub}" CONTENT "// The precompiled headers' own translation unit.\n")
  add_library(ovik_pch STATIC "${stub}")
  target_link_libraries(ovik_pch PRIVATE Qt6::Core)
  ovik_apply_warnings(ovik_pch)
  target_precompile_headers(ovik_pch PRIVATE ${OVIK_PCH_HEADERS})
  if(OVIK_BUILD_TESTS)
    add_library(ovik_test_pch STATIC "${stub}")
    target_link_libraries(ovik_test_pch PRIVATE Qt6::Core GTest::gtest GTest::gmock)
    ovik_apply_warnings(ovik_test_pch)
    ovik_test_flags(ovik_test_pch)
    target_precompile_headers(ovik_test_pch PRIVATE ${OVIK_TEST_PCH_HEADERS})
  endif()
endfunction()

# ovik_use_pch(<target> [TEST]): the target reuses the shared precompiled
# header, the tests' one with TEST.
function(ovik_use_pch target)
  ovik_make_pch_targets()
  if(ARGN)
    target_precompile_headers(${target} REUSE_FROM ovik_test_pch)
  else()
    target_precompile_headers(${target} REUSE_FROM ovik_pch)
  endif()
endfunction()

function(ovik_apply_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(OVIK_SANITIZE)
    # GCC leaves float-cast-overflow out of "undefined": a number read from
    # outside that does not fit the integer it is converted to is worth a report.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow)
  endif()
endfunction()

# CMake 3.25 re-runs moc only for the headers it saw at its previous run: a
# header added later is not moc'ed (its signals stay undefined at link time).
# Whenever the globbed source list of a target changes, drop the target's
# autogen stamp so that moc runs again over every header.
function(ovik_refresh_autogen target)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
  string(JOIN "\n" now ${ARGN})
  set(before "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" before)
  endif()
  if(NOT now STREQUAL before)
    file(WRITE "${list_file}" "${now}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
  endif()
endfunction()

# ovik_link_existing(<target> PUBLIC|PRIVATE <libraries>...)
# Links each library; one of ours (ovik_*) only once its folder has code and
# so a target.
function(ovik_link_existing target scope)
  foreach(dep IN LISTS ARGN)
    if(dep MATCHES "^ovik_" AND NOT TARGET ${dep})
      continue()
    endif()
    target_link_libraries(${target} ${scope} ${dep})
  endforeach()
endfunction()

# ovik_add_library(<target> [SOURCES <files>...] [DEPS <targets>...])
# Builds every .cpp below the calling folder (or only the SOURCES named, for
# a folder that holds several targets) into a static library; the
# folder's parent is the include root, so headers are included as
# "Core/Language.h". A folder with no source yet defines no target.
# Dependencies that are other ovik_* libraries are linked only once they exist.
# A subfolder with a CMakeLists.txt of its own is a target of its own
# (Platform/Notifications …): its files are left out here.
function(ovik_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" OUTPUT_VARIABLE sources)
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  endif()
  list(FILTER sources EXCLUDE REGEX "/qml/")
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  foreach(list_file IN LISTS own_lists)
    get_filename_component(own_dir "${list_file}" DIRECTORY)
    set(kept "")
    foreach(s IN LISTS sources)
      string(FIND "${s}" "${own_dir}/" at)
      if(NOT at EQUAL 0)
        list(APPEND kept "${s}")
      endif()
    endforeach()
    set(sources ${kept})
  endforeach()
  set(has_cpp FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(NOT has_cpp)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  ovik_refresh_autogen(${target} ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  ovik_link_existing(${target} PUBLIC ${ARG_DEPS})
  ovik_link_existing(${target} PRIVATE ${ARG_PRIVATE_DEPS})
  ovik_apply_warnings(${target})
  ovik_use_pch(${target})
endfunction()

# In the sanitizer build a test, and every program it starts, takes the
# leak checker's suppressions (leaks of other libraries only) from
# tests/lsan.supp, stops at the first undefined-behaviour report (so that a
# report fails the test instead of scrolling by), and preloads
# tests/support/keep_libraries_loaded.c so that no library is unloaded before
# the leak check. The preload does not come first, where the address
# sanitizer's runtime would ask to be; it need not, as it only replaces
# dlclose(). Nothing in the normal build.
set(OVIK_KEEP_LIBRARIES_LOADED_DIR "${CMAKE_BINARY_DIR}/tests/support/preload")
function(ovik_sanitizer_test_env test)
  if(OVIK_SANITIZE)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
      "ASAN_OPTIONS=verify_asan_link_order=0"
      "LD_PRELOAD=${OVIK_KEEP_LIBRARIES_LOADED_DIR}/libovik_keep_libraries_loaded.so")
  endif()
endfunction()

# ovik_add_test(<name> [GUI] [NO_CTEST] [SPLIT] [SERVICES pulse|keyring|x11 ...] [LIBS ...] [SOURCES ...])
# One test executable (GoogleTest) registered as one CTest test. It runs
# through tests/support/run-with-services.sh, which loads the environment of
# each local service it names; those services are CTest fixtures, started
# once per run and stopped after the last test that needs them.
# NO_CTEST builds the executable only; the caller registers its tests
# (tests/e2e registers one CTest test per case).
# SPLIT registers one CTest test per source file, running the GoogleTest
# suites it names (<name>.<file>, read when CMake runs), and <name>.rest for
# any test the sources do not name so, instead of one for the whole program:
# a long program is no single long entry, and CTest schedules its parts among
# the other tests.
function(ovik_add_test name)
  cmake_parse_arguments(ARG "GUI;NO_CTEST;SPLIT" "" "SERVICES;LIBS;SOURCES;LABELS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB_RECURSE ARG_SOURCES CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    list(FILTER ARG_SOURCES EXCLUDE REGEX "/qml/")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  ovik_refresh_autogen(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  ovik_link_existing(${name} PRIVATE ${ARG_LIBS})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE ovik_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE ovik_test_main)
  endif()
  ovik_apply_warnings(${name})
  ovik_test_flags(${name})
  ovik_use_pch(${name} TEST)
  if(ARG_NO_CTEST)
    return()
  endif()

  set(entries "${name}")
  set(filters "")
  if(ARG_SPLIT)
    set(entries "")
    set(seen "")
    set(named "")
    foreach(src IN LISTS ARG_SOURCES)
      if(NOT src MATCHES "\\.cpp$")
        continue()
      endif()
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${src}")
      file(STRINGS "${src}" lines REGEX "^TEST(_F|_P)?\\(")
      set(patterns "")
      foreach(line IN LISTS lines)
        if(NOT line MATCHES "^TEST(_F|_P)?\\( *([A-Za-z0-9_]+) *,")
          continue()
        endif()
        set(suite "${CMAKE_MATCH_2}")
        if(NOT suite IN_LIST seen)
          list(APPEND seen "${suite}")
          # A parameterised suite's tests are named <Prefix>/<Suite>.<Name>/<n>.
          list(APPEND patterns "${suite}.*" "*/${suite}.*")
        endif()
      endforeach()
      if(patterns)
        list(JOIN patterns ":" pattern)
        get_filename_component(stem "${src}" NAME_WE)
        list(APPEND entries "${name}.${stem}")
        list(APPEND filters "--gtest_filter=${pattern}")
        list(APPEND named "${pattern}")
      endif()
    endforeach()
    list(JOIN named ":" named)
    list(APPEND entries "${name}.rest")
    list(APPEND filters "--gtest_filter=-${named}")
  endif()

  set(fixtures "")
  foreach(svc IN LISTS ARG_SERVICES)
    list(APPEND fixtures "service_${svc}")
  endforeach()
  # Audio played into the shared sinks and key events sent to the shared X
  # server are seen by every client, so tests using them run one at a time.
  set(locks "")
  foreach(svc IN LISTS ARG_SERVICES)
    if(svc STREQUAL "pulse" OR svc STREQUAL "x11")
      list(APPEND locks "service_${svc}")
    endif()
  endforeach()
  foreach(entry IN LISTS entries)
    set(filter "")
    if(filters)
      list(POP_FRONT filters filter)
    endif()
    add_test(NAME ${entry}
      COMMAND "${PROJECT_SOURCE_DIR}/tests/support/run-with-services.sh"
              "${OVIK_SERVICES_DIR}" "${ARG_SERVICES}" $<TARGET_FILE:${name}> ${filter})
    set_tests_properties(${entry} PROPERTIES
      LABELS "${ARG_SERVICES};${ARG_LABELS}"
      TIMEOUT 900
      ENVIRONMENT "OVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR};OVIK_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;QT_QPA_PLATFORM=offscreen")
    ovik_sanitizer_test_env(${entry})
    if(fixtures)
      set_tests_properties(${entry} PROPERTIES FIXTURES_REQUIRED "${fixtures}")
    endif()
    if(locks)
      set_tests_properties(${entry} PROPERTIES RESOURCE_LOCK "${locks}")
    endif()
  endforeach()
endfunction()
