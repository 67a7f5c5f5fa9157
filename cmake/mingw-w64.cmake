# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads variant), linked statically so
# that a test program runs on its own under Wine or Windows with no runtime DLLs beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The Qt for Windows to build against (static, built with this same toolchain): its prefix, as
# scripts/build-qt-windows prints it, given as the cache variable MIZU_QT_WINDOWS. Its packages are found under
# it as under the compiler's own root; the root is the prefix and the package path its lib/cmake, since a
# package path equal to a root would be looked for under itself. Qt finds its host tools (moc, rcc) in the
# host's Qt it was built with.
if(MIZU_QT_WINDOWS)
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MIZU_QT_WINDOWS)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${MIZU_QT_WINDOWS}")
  list(PREPEND CMAKE_PREFIX_PATH "${MIZU_QT_WINDOWS}/lib/cmake")
endif()
