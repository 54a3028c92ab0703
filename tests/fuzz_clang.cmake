# libFuzzer targets are built with clang whatever compiler builds the rest:
# objects from another compiler would carry neither the sanitizers nor the
# coverage that guides the fuzzer. Shared by the fuzz targets of the network's
# decoders and of the saved state; sets VELMORA_FUZZ when clang can link one.
find_program(VELMORA_CLANGXX NAMES clang++-14 clang++)

# clang without its runtime libraries (libclang-rt-14-dev) cannot link a fuzzer.
if(VELMORA_CLANGXX AND NOT DEFINED VELMORA_LIBFUZZER_OK)
  set(velmora_essai "${CMAKE_CURRENT_BINARY_DIR}/essai_libfuzzer.cpp")
  file(WRITE "${velmora_essai}"
    "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput (const std::uint8_t*, std::size_t) { return 0; }\n")
  execute_process(
    COMMAND "${VELMORA_CLANGXX}" -fsanitize=fuzzer,address "${velmora_essai}" -o "${CMAKE_CURRENT_BINARY_DIR}/essai_libfuzzer"
    RESULT_VARIABLE velmora_resultat OUTPUT_QUIET ERROR_QUIET)
  if(velmora_resultat EQUAL 0)
    set(VELMORA_LIBFUZZER_OK ON CACHE INTERNAL "clang can link libFuzzer targets")
  else()
    set(VELMORA_LIBFUZZER_OK OFF CACHE INTERNAL "clang can link libFuzzer targets")
  endif()
endif()

set(VELMORA_FUZZ OFF)
if(NOT VELMORA_CLANGXX OR NOT VELMORA_LIBFUZZER_OK)
  message(STATUS "clang++ with libFuzzer not found: no fuzz targets")
  return()
endif()
set(VELMORA_FUZZ ON)

set(VELMORA_LANCEUR_FUZZ "")
if(VELMORA_CCACHE)
  set(VELMORA_LANCEUR_FUZZ "${VELMORA_CCACHE}")
endif()

# What the fuzz targets' own units are compiled with; the JUCE units add
# -O0 and their definitions.
set(VELMORA_OPTIONS_FUZZ -std=c++17 -O1 -g -fno-omit-frame-pointer
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
set(VELMORA_SANITISEURS_FUZZ -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)

# The juce_core definitions of velmora_juce, in release mode like the build
# under test (JUCE refuses to link debug and release units together, so the
# targets' own sources take the same ones). On Linux, juce_core reads no
# other module's availability, so the saved state's target links this same
# object with its other JUCE modules.
set(VELMORA_DEFINITIONS_FUZZ_JUCE
    -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DJUCE_MODULE_AVAILABLE_juce_core=1
    -DJUCE_STANDALONE_APPLICATION=0 -DJUCE_USE_CURL=0 -DLINUX=1 -DNDEBUG=1 -D_NDEBUG=1)

# Compiles one source with clang into an object for the fuzz targets, with
# the given OPTIONS; its headers are followed through the compiler's depfile.
function(velmora_objet_fuzz objet source)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "OPTIONS")
  add_custom_command(
    OUTPUT "${objet}"
    COMMAND ${VELMORA_LANCEUR_FUZZ} "${VELMORA_CLANGXX}" ${arg_OPTIONS}
            -MD -MF "${objet}.d" -c "${source}" -o "${objet}"
    DEPENDS "${source}"
    DEPFILE "${objet}.d"
    COMMENT "Building ${source} with clang for the fuzz targets"
    COMMAND_EXPAND_LISTS
    VERBATIM)
endfunction()

# juce_core once, for every fuzz target that needs JUCE. One unity unit at -O0,
# which halves its compile time (about 16 s instead of 38 s on one core) and
# still runs the targets fast enough for a short run; coverage instrumentation
# stays, so the fuzzer sees into the parsers (XML and JSON both live here).
set(VELMORA_FUZZ_JUCE_CORE "${CMAKE_CURRENT_BINARY_DIR}/juce_core_fuzz.o")
velmora_objet_fuzz("${VELMORA_FUZZ_JUCE_CORE}" "${JUCE_MODULES_DIR}/juce_core/juce_core.cpp"
  OPTIONS -std=c++17 -O0 -gline-tables-only -fno-omit-frame-pointer ${VELMORA_SANITISEURS_FUZZ}
          ${VELMORA_DEFINITIONS_FUZZ_JUCE} -I "${JUCE_MODULES_DIR}")
add_custom_target(velmora_fuzz_juce_core DEPENDS "${VELMORA_FUZZ_JUCE_CORE}")
