# Precompiled JUCE headers for the targets with many JUCE-using sources.
#
# JUCE's module headers are most of what one of our sources costs to compile:
# a test file in Release took 11 s on one core, 7 of them parsing JUCE, and
# 4 s with the headers precompiled. Each target below parses them once.
#
# What keeps its textual includes: JUCE's own units and the VST3 SDK's sources
# that a target compiles (they set up JUCE's configuration themselves), and
# the editor's X11 source, which asks JUCE for its X declarations before it
# includes JUCE.
#
# GCC takes a precompiled header only where every macro that was defined when
# it was made is defined the same way (macros defined only where it is used do
# not matter), and only with the same code-generation options (-fPIE and
# -fPIC differ): a target that shares another's header must have the same
# options and definitions, its own extra definitions aside. Where they differ,
# GCC says so (-Winvalid-pch) and parses the headers as before.

set(VELMORA_ENTETES_JUCE
  "$<$<COMPILE_LANGUAGE:CXX>:<juce_audio_processors/juce_audio_processors.h$<ANGLE-R>>"
  "$<$<COMPILE_LANGUAGE:CXX>:<juce_dsp/juce_dsp.h$<ANGLE-R>>")
set(VELMORA_ENTETES_ESSAIS ${VELMORA_ENTETES_JUCE}
  "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>")

file(GLOB velmora_unites_juce "${JUCE_MODULES_DIR}/juce_*/juce_*.cpp")
file(GLOB_RECURSE velmora_sources_sdk_vst3 "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK/*.cpp")
set(VELMORA_SOURCES_SANS_ENTETES ${velmora_unites_juce} ${velmora_sources_sdk_vst3}
  "${PROJECT_SOURCE_DIR}/editor/clavier_hote_x11.cpp")

# velmora_entetes_precompilees(<target> <header>...): the target makes its own.
# velmora_entetes_precompilees(<target> DE <other>): it uses <other>'s.
function(velmora_entetes_precompilees cible)
  if(ARGV1 STREQUAL "DE")
    target_precompile_headers(${cible} REUSE_FROM ${ARGV2})
  else()
    target_precompile_headers(${cible} PRIVATE ${ARGN})
  endif()
  set_source_files_properties(${VELMORA_SOURCES_SANS_ENTETES} TARGET_DIRECTORY ${cible}
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
