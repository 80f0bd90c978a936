# Shared part of the MinGW-w64 toolchains: the including file sets
# VELMOR_TRIPLET and CMAKE_SYSTEM_PROCESSOR. Compilers of the posix thread
# model; the programs built run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${VELMOR_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMOR_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMOR_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VELMOR_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Tests run each program through wine with a fixed address layout.
get_filename_component(VELMOR_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMOR_WINE_RUN})
