# Cross-building the Qt-free core and vizo for 64-bit Windows with Debian's
# MinGW-w64 (g++-mingw-w64-x86-64-posix: the POSIX thread model, which
# std::thread and std::mutex need). Programs are linked with a static
# runtime, so that they need no DLL beyond Windows' own. Tests run under
# Wine (wine64) when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VIZO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VIZO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VIZO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VIZO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VIZO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# A release is what goes to users: optimised as the Linux programs are (-O2),
# without debug information (which would make vizo.exe five times as large).
# Set here, as the cache's value: CMake would append its own -O3 to an
# initial value.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags used by the CXX compiler during RELEASE builds.")
