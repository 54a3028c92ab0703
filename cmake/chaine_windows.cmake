# Cross-building the Windows module and its test programs on Debian: MinGW-w64
# (POSIX threads, for std::thread), Windows builds of the image codecs in a
# prefix of the build tree (scripts/windows.sh makes them), Wine to run what is
# built. Used as CMAKE_TOOLCHAIN_FILE, also for the codecs themselves.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(velmora_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${velmora_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${velmora_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${velmora_triplet}-windres)
set(CMAKE_AR /usr/bin/${velmora_triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${velmora_triplet}-gcc-ranlib-posix CACHE FILEPATH "")

# The codecs' prefix: given once on the command line, kept for try_compile.
set(VELMORA_PREFIXE_CODECS "" CACHE PATH "Prefix of the Windows builds of libjpeg and libpng")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_PREFIXE_CODECS)

set(CMAKE_FIND_ROOT_PATH /usr/${velmora_triplet} ${VELMORA_PREFIXE_CODECS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# JUCE's CMake package is the host's (its juceaide runs here); CMake does not
# look in the host's multiarch folder for a Windows target, so it is named.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "")

set(PKG_CONFIG_EXECUTABLE /usr/bin/${velmora_triplet}-pkg-config CACHE FILEPATH "")
set(ENV{PKG_CONFIG_LIBDIR} "${VELMORA_PREFIXE_CODECS}/lib/pkgconfig:/usr/${velmora_triplet}/lib/pkgconfig")

# The C and C++ runtimes and winpthread linked in: the module and the programs
# import Windows system libraries only, as a machine without MinGW has them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# CTest runs the Windows programs through Wine, in the build tree's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine_essai.sh;${CMAKE_BINARY_DIR}/wine")
