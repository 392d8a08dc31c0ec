# Cross build for Windows with mingw-w64 (x86_64).
set(KESTROVA_CROSS_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
