# Cross build for 64-bit ARM Linux, run under qemu-aarch64.
set(KESTROVA_CROSS_PROCESSOR aarch64)
set(KESTROVA_CROSS_TRIPLE aarch64-linux-gnu)
set(KESTROVA_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
