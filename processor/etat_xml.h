#pragma once

// A guard in front of JUCE's XML reader for the saved state. The reader
// recurses once per nesting level, and a document type declaration lets an
// entity expand into elements (itself included), so a crafted state could
// exhaust the host's stack. The plug-in's own states are two levels deep (the
// root and its PARAM children) and carry no such declaration.

namespace etat
{
// The deepest nesting accepted: our states need two, the rest is margin.
inline constexpr int profondeurMax = 16;

// False when the XML text of this state block (as getXmlFromBinary would read
// it) is nested deeper than profondeurMax, declares a document type, or is cut
// inside a tag, comment or section; true otherwise, and for a block that holds
// no text at all (the reader refuses it by itself). Reads the bytes only.
bool lisibleSansRisque (const void* donnees, int taille);
} // namespace etat
