# What the Windows cross builds share, included by cmake/mingw-w64-ARCH.cmake
# once it has set KESTROVA_CROSS_PROCESSOR: mingw-w64's compilers and
# resource compiler for that processor, and its headers and libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${KESTROVA_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${KESTROVA_CROSS_PROCESSOR}-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER ${KESTROVA_CROSS_PROCESSOR}-w64-mingw32-g++)
set(CMAKE_RC_COMPILER ${KESTROVA_CROSS_PROCESSOR}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KESTROVA_CROSS_PROCESSOR}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
