# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix thread
# model, which std::thread needs). The libraries built for Windows live in
# prefixes of their own under STCR_WIN64_CACHE; scripts/build-windows.sh
# builds them and passes the cache's folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(STCR_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${STCR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${STCR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${STCR_MINGW_TRIPLET}-windres)

if(NOT STCR_WIN64_CACHE AND DEFINED ENV{STCR_WIN64_CACHE})
    set(STCR_WIN64_CACHE $ENV{STCR_WIN64_CACHE})
endif()
# Passed on to try_compile's own projects, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STCR_WIN64_CACHE)

set(CMAKE_FIND_ROOT_PATH /usr/${STCR_MINGW_TRIPLET})
if(STCR_WIN64_CACHE)
    file(GLOB STCR_WIN64_PREFIXES LIST_DIRECTORIES true ${STCR_WIN64_CACHE}/prefix/*)
    list(APPEND CMAKE_FIND_ROOT_PATH ${STCR_WIN64_PREFIXES})
    set(STCR_PKG_DIRS "")
    foreach(prefix ${STCR_WIN64_PREFIXES})
        if(EXISTS ${prefix}/lib/pkgconfig)
            list(APPEND STCR_PKG_DIRS ${prefix}/lib/pkgconfig)
        endif()
    endforeach()
    list(APPEND STCR_PKG_DIRS /usr/${STCR_MINGW_TRIPLET}/lib/pkgconfig)
    string(REPLACE ";" ":" STCR_PKG_DIRS "${STCR_PKG_DIRS}")
    # pkg-config must find the Windows libraries only, never the build
    # machine's own.
    set(ENV{PKG_CONFIG_LIBDIR} "${STCR_PKG_DIRS}")
    set(ENV{PKG_CONFIG_PATH} "")
endif()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(STCR_WINE NAMES wine wine64)
    if(STCR_WINE)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${STCR_WINE})
    endif()
endif()
