# Cross-builds a native Windows x86-64 program with mingw-w64 (Debian's
# g++-mingw-w64-x86-64-posix: the posix thread model, which std::thread needs).
# Everything is linked statically, so the program needs no DLLs beyond the
# system's; wine runs the tests and the test discovery.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MELVARA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MELVARA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MELVARA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MELVARA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MELVARA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libstdc++, libgcc and winpthread go into the executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(MELVARA_WINE NAMES wine wine64)
if(MELVARA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MELVARA_WINE})
endif()
