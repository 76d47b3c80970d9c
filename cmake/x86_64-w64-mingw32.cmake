# Cross toolchain for Windows x86-64 with Debian's MinGW-w64 compilers. The posix-thread variants
# are used because JUCE and the C++ standard library's std::thread need a threads model.
#
# QUORVEL_WINDOWS_DEPS may name a prefix holding further cross-built libraries (libpng and
# libjpeg-turbo); it is searched like the MinGW system root.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORVEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORVEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVEL_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${QUORVEL_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUORVEL_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# try_compile projects read this file again; they must see the same search roots.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVEL_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVEL_MINGW_TRIPLE})
if(QUORVEL_WINDOWS_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH "${QUORVEL_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static run-time: the DLL and the program must need nothing beyond the DLLs every Windows has,
# so libgcc, libstdc++ and winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The same goes for zlib: Debian's MinGW zlib also ships an import library, which FindZLIB would
# prefer and which would make the files depend on zlib1.dll.
set(ZLIB_LIBRARY /usr/${QUORVEL_MINGW_TRIPLE}/lib/libz.a CACHE FILEPATH "Static MinGW zlib")
set(ZLIB_INCLUDE_DIR /usr/${QUORVEL_MINGW_TRIPLE}/include CACHE PATH "MinGW zlib headers")
