# Where the platforms differ, a folder keeps the POSIX/X11 version of each
# platform piece beside the shared sources (name_posix.cpp, name_x11.cpp) and
# the Windows version in its windows/ subfolder: the build picks one, so the
# sources carry no platform #if. velmora_sources_plateforme(var folder) sets var
# to the folder's .cpp files for the platform being built.
function(velmora_sources_plateforme variable dossier)
  file(GLOB sources CONFIGURE_DEPENDS "${dossier}/*.cpp")
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_(posix|x11)\\.cpp$")
    file(GLOB sources_windows CONFIGURE_DEPENDS "${dossier}/windows/*.cpp")
    list(APPEND sources ${sources_windows})
  endif()
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()
