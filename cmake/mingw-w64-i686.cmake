# Cross build for Windows with mingw-w64 (i686).
set(KESTROVA_CROSS_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
