# Helpers that give every folder the same shape of target.

# Headers nearly every file includes, parsed once per target into a
# precompiled header: most of a file's compile time is spent in them.
set(OVIK_PCH_HEADERS
  <QByteArray> <QDateTime> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
  <QJsonValue> <QList> <QMap> <QObject> <QString> <QStringList> <QUrl> <QUuid>
  <QVariant> <algorithm> <functional> <memory> <optional> <vector>)
set(OVIK_TEST_PCH_HEADERS ${OVIK_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

function(ovik_use_pch target)
  if(ARGN)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  else()
    target_precompile_headers(${target} PRIVATE ${OVIK_PCH_HEADERS})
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

# ovik_add_test(<name> [GUI] [SERVICES pulse|keyring|x11 ...] [LIBS ...] [SOURCES ...])
# One test executable (GoogleTest) registered as one CTest test. It runs
# through tests/support/run-with-services.sh, which loads the environment of
# each local service it names; those services are CTest fixtures, started
# once per run and stopped after the last test that needs them.
function(ovik_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "SERVICES;LIBS;SOURCES;LABELS" ${ARGN})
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
  ovik_use_pch(${name} ${OVIK_TEST_PCH_HEADERS})
  add_test(NAME ${name}
    COMMAND "${PROJECT_SOURCE_DIR}/tests/support/run-with-services.sh"
            "${OVIK_SERVICES_DIR}" "${ARG_SERVICES}" $<TARGET_FILE:${name}>)
  set(fixtures "")
  foreach(svc IN LISTS ARG_SERVICES)
    list(APPEND fixtures "service_${svc}")
  endforeach()
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_SERVICES};${ARG_LABELS}"
    TIMEOUT 900
    ENVIRONMENT "OVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR};OVIK_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;QT_QPA_PLATFORM=offscreen")
  if(fixtures)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${fixtures}")
  endif()
  # Audio played into the shared sinks and key events sent to the shared X
  # server are seen by every client, so tests using them run one at a time.
  set(locks "")
  foreach(svc IN LISTS ARG_SERVICES)
    if(svc STREQUAL "pulse" OR svc STREQUAL "x11")
      list(APPEND locks "service_${svc}")
    endif()
  endforeach()
  if(locks)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
endfunction()
