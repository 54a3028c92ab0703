# One static library of the JUCE modules that our own libraries, tools and tests
# use, compiled once. The plug-in module itself is built by juce_add_plugin, which
# compiles its own copy with the plug-in's definitions: never link this library
# into the plug-in, or JUCE would be in it twice.
add_library(velmora_juce STATIC)

target_link_libraries(velmora_juce
  PRIVATE
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_audio_basics
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_dsp
  PUBLIC
    juce::juce_recommended_config_flags)

target_compile_definitions(velmora_juce
  PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    # The test host loads the built module through JUCE's own VST3 hosting.
    JUCE_PLUGINHOST_VST3=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STANDALONE_APPLICATION=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_DARK_SPLASH_SCREEN=0)

target_compile_options(velmora_juce PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
# JUCE's GUI module is the longest unit of this library, and what the tests
# and tools do with this copy (host windows, components around the pictures
# JUCE's graphics module renders) does not need it optimised: unoptimised, it
# compiles in well under half the time. The module keeps its own optimised copy.
# Not for Windows: there the unoptimised object is five times the size, and
# MinGW's linker then takes minutes over every program that links it.
if(NOT WIN32)
  set_source_files_properties("${JUCE_MODULES_DIR}/juce_gui_basics/juce_gui_basics.cpp" TARGET_DIRECTORY velmora_juce
    PROPERTIES COMPILE_OPTIONS "-O0")
endif()

# Consumers see the modules' headers and definitions without compiling their
# sources a second time.
target_include_directories(velmora_juce INTERFACE
  $<TARGET_PROPERTY:velmora_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(velmora_juce INTERFACE
  $<TARGET_PROPERTY:velmora_juce,COMPILE_DEFINITIONS>)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VELMORA_IMAGES REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
if(WIN32)
  # Windows: JUCE draws text with the system (GDI under MinGW); the image codecs
  # are the Windows builds of scripts/windows.sh, which JUCE's CMake does not
  # link on Windows, for the module either (processor/CMakeLists.txt).
  target_link_libraries(velmora_juce PUBLIC Threads::Threads PkgConfig::VELMORA_IMAGES)
else()
  pkg_check_modules(VELMORA_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
  target_link_libraries(velmora_juce INTERFACE
    Threads::Threads ${CMAKE_DL_LIBS} rt PkgConfig::VELMORA_FREETYPE PkgConfig::VELMORA_IMAGES)
endif()
