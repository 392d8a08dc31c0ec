# Cross build for 32-bit x86 Linux, run under qemu-i386.
set(KESTROVA_CROSS_PROCESSOR i686)
set(KESTROVA_CROSS_TRIPLE i686-linux-gnu)
set(KESTROVA_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
