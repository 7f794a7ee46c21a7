# The Windows tree (scripts/build.sh --windows): vizo.exe, the window, the
# installer and their tests. The toolchain file cmake/mingw-w64-x86_64.cmake
# is chain-loaded by the toolchain file of the Qt for Windows that
# scripts/build-qt-windows.sh builds once from Debian's source package
# (qt.toolchain.cmake in its cache). Configured with ours alone, the tree is
# the Qt-free core and vizo.exe. The virtual subwoofer's pseudo-terminal and
# vizo-sim are Linux's (sim/CMakeLists.txt); the benchmarks measure Linux.
if(NOT QT_TOOLCHAIN_RELOCATABLE_INSTALL_PREFIX)
  set(VIZO_WITH_QT OFF)
endif()
set(VIZO_WITH_BENCH OFF)
set(VIZO_LINUX_ONLY_DIRS "")

# g++ 12 for MinGW-w64 warns of a memcpy beyond any object's size inside
# std::string's operator+ (const char* + a temporary string) in a few of
# cli/'s files; the native g++ 12 builds the same lines without a word.
add_compile_options(-Wno-stringop-overflow)
# No interprocedural register allocation: a call must not count on the
# registers that its own file's copy of an inline function leaves alone,
# since the linker keeps one copy of each for the whole program, maybe
# another file's, compiled otherwise (vizo_link_qt_first below).
add_compile_options(-fno-ipa-ra)

# GoogleTest from the sources that Debian's libgtest-dev ships, built with
# the cross compiler: nothing to download.
set(VIZO_GTEST_SOURCE /usr/src/googletest/googletest CACHE PATH "GoogleTest's sources (libgtest-dev)")
if(NOT EXISTS ${VIZO_GTEST_SOURCE}/src/gtest-all.cc)
  message(FATAL_ERROR "GoogleTest's sources are not in ${VIZO_GTEST_SOURCE} (apt-get install libgtest-dev)")
endif()
add_library(vizo_gtest STATIC ${VIZO_GTEST_SOURCE}/src/gtest-all.cc)
target_include_directories(vizo_gtest SYSTEM PUBLIC ${VIZO_GTEST_SOURCE}/include PRIVATE ${VIZO_GTEST_SOURCE})
target_link_libraries(vizo_gtest PUBLIC Threads::Threads)
# Not optimised: a quarter quicker to build, and the tests spend their time
# in the code under test, not in GoogleTest's.
target_compile_options(vizo_gtest PRIVATE -w -O0)
add_library(vizo_gtest_main STATIC ${VIZO_GTEST_SOURCE}/src/gtest_main.cc)
target_link_libraries(vizo_gtest_main PUBLIC vizo_gtest)
target_compile_options(vizo_gtest_main PRIVATE -w -O0)
add_library(GTest::gtest ALIAS vizo_gtest)
add_library(GTest::gtest_main ALIAS vizo_gtest_main)

# The tests run under Wine, in a prefix of this tree (tests/windows/wine.sh
# makes it once). No X display is needed.
find_program(VIZO_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine)
set(VIZO_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
if(VIZO_WINE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEPREFIX=${VIZO_WINEPREFIX} WINEDEBUG=-all
                                    DISPLAY= ${VIZO_WINE})
endif()

# nlohmann-json is header-only: its headers are copied into the tree, so
# that the cross compiler sees them without seeing the rest of /usr/include.
set(VIZO_JSON_INCLUDE /usr/include/nlohmann CACHE PATH "nlohmann-json's headers (nlohmann-json3-dev)")
if(NOT EXISTS ${VIZO_JSON_INCLUDE}/json.hpp)
  message(FATAL_ERROR "nlohmann-json's headers are not in ${VIZO_JSON_INCLUDE} (apt-get install nlohmann-json3-dev)")
endif()
file(COPY ${VIZO_JSON_INCLUDE} DESTINATION ${CMAKE_BINARY_DIR}/json-include)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/json-include)

# vizo_link_qt_first(<program> <Qt library target>...)
# Links those Qt libraries whole, ahead of the program's own files. The
# linker keeps one copy of each inline function (a template's member, say)
# for the whole program, the first it meets. Qt's files, compiled at -Os,
# count on the registers their own copy leaves alone (interprocedural
# register allocation), which a copy compiled at -O2 in one of our files
# may overwrite: Qt's random numbers (temporary file names) crashed so.
# Met first, Qt's copies are the ones kept; our files, built without
# -fipa-ra (mingw-w64-x86_64.cmake), count on no copy's registers.
function(vizo_link_qt_first program)
  set(libs "")
  foreach(library IN LISTS ARGN)
    string(APPEND libs " $<TARGET_FILE:${library}>")
  endforeach()
  target_link_options(${program} BEFORE PRIVATE "SHELL:-Wl,--whole-archive${libs} -Wl,--no-whole-archive")
endfunction()
# What every window program links of Qt.
set(VIZO_QT_LINKED_FIRST Qt6::Core Qt6::Gui Qt6::OpenGL Qt6::Widgets Qt6::QWindowsIntegrationPlugin
                         Qt6::QOffscreenIntegrationPlugin Qt6::QICOPlugin Qt6::QWindowsVistaStylePlugin)
