# Every outside library the project uses is found here, once, as an imported
# target. Folders link these names; none of them calls find_package itself.

find_package(Qt6 6.4 REQUIRED COMPONENTS
  Core Gui Qml Quick QuickControls2 Network WebSockets DBus Concurrent Test QuickTest)
find_package(QCoro6 REQUIRED COMPONENTS Core Network WebSockets DBus Qml Quick)
qcoro_enable_coroutines()
find_package(OpenSSL 3 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(PkgConfig REQUIRED)

pkg_check_modules(AVFORMAT   REQUIRED IMPORTED_TARGET libavformat)
pkg_check_modules(AVCODEC    REQUIRED IMPORTED_TARGET libavcodec)
pkg_check_modules(AVUTIL     REQUIRED IMPORTED_TARGET libavutil)
pkg_check_modules(SWRESAMPLE REQUIRED IMPORTED_TARGET libswresample)
pkg_check_modules(PULSE      REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(LIBSECRET  REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(LIBICAL    REQUIRED IMPORTED_TARGET libical)
pkg_check_modules(XCB        REQUIRED IMPORTED_TARGET xcb xcb-ewmh xcb-screensaver xcb-keysyms xcb-xinput xcb-xtest xcb-record xcb-shape)

# Debian's sphinxbase.pc names a wrong include folder: find both by hand.
find_path(POCKETSPHINX_INCLUDE_DIR pocketsphinx.h PATH_SUFFIXES pocketsphinx REQUIRED)
find_path(SPHINXBASE_INCLUDE_DIR sphinxbase/cmd_ln.h
  PATHS /usr/include/x86_64-linux-gnu /usr/include REQUIRED)
find_library(POCKETSPHINX_LIBRARY pocketsphinx REQUIRED)
find_library(SPHINXBASE_LIBRARY sphinxbase REQUIRED)
add_library(ovik_ext_pocketsphinx INTERFACE)
target_include_directories(ovik_ext_pocketsphinx SYSTEM INTERFACE
  ${POCKETSPHINX_INCLUDE_DIR} ${SPHINXBASE_INCLUDE_DIR} ${SPHINXBASE_INCLUDE_DIR}/sphinxbase)
target_link_libraries(ovik_ext_pocketsphinx INTERFACE ${POCKETSPHINX_LIBRARY} ${SPHINXBASE_LIBRARY})
add_library(Ovik::PocketSphinx ALIAS ovik_ext_pocketsphinx)
set(OVIK_POCKETSPHINX_MODEL_DIR "/usr/share/pocketsphinx/model" CACHE PATH "pocketsphinx model folder")

find_package(GTest REQUIRED)
find_package(benchmark QUIET)
