# What the Linux cross builds share, included by cmake/linux-ARCH.cmake once
# it has set KESTROVA_CROSS_PROCESSOR, KESTROVA_CROSS_TRIPLE and
# KESTROVA_CROSS_QEMU. Built with Debian's cross compiler; the programs run
# here under qemu-user, with the target's libraries from /usr/TRIPLE.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KESTROVA_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${KESTROVA_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KESTROVA_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${KESTROVA_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The most capable processor qemu offers: every vector routine gets to run.
set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTROVA_CROSS_QEMU};-cpu;max;-L;/usr/${KESTROVA_CROSS_TRIPLE})
