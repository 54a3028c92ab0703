#pragma once

#include <cstddef>

// A guard in front of JUCE's XML reader for the saved state. The reader
// recurses once per nesting level, and a document type declaration lets an
// entity expand into elements (itself included), so a crafted state could
// exhaust the host's stack. The plug-in's own states are two levels deep (the
// root and its PARAM children) and carry no such declaration.
//
// The guard counts levels on the bytes, so it only holds when the reader
// splits the text where the bytes say: JUCE 7.0.5's reader decodes malformed
// UTF-8 leniently (an overlong C0 BC is a '<', a lead byte swallows whatever
// follows it, a NUL or the end of the text included) and resumes wherever its
// reference parsing stopped, or where a malformed tag made it give up the
// tag. Text that is not strict UTF-8, that holds a '&' not starting a
// well-formed reference, or a tag not written as XML writes one, is
// therefore refused outright.

namespace etat
{
// The deepest nesting accepted: our states need two, the rest is margin.
inline constexpr int profondeurMax = 16;

// The longest state text accepted, in bytes. JUCE's reader takes time that
// grows faster than the text on character references (a megabyte of them
// took it half a second, ten megabytes over a minute) and some
// hundred nanoseconds a byte on plain elements: 16 KiB of the costliest text
// reads in a few milliseconds. Our own states hold under 400 bytes. The
// processor also refuses a state it would write back longer than this, so
// that whatever it writes loads again.
inline constexpr std::size_t tailleTexteMax = 16 * 1024;

// True when these bytes are strict UTF-8: no overlong form, no stray
// continuation byte, no lead byte without all its continuation bytes (the end
// counts as missing), no surrogate, nothing above U+10FFFF. A zero byte is a
// character like any other.
bool utf8Strict (const void* octets, std::size_t nombre);

// False when the XML text of this state block (as getXmlFromBinary would read
// it, every byte of it) is longer than tailleTexteMax (refused unread), is not
// strict UTF-8, holds a '&' that does not start one of XML's five named
// references or a character reference (decimal or hexadecimal, a code point
// of Unicode other than a surrogate), is nested deeper than profondeurMax,
// declares a document type, holds a processing instruction inside an element
// (on one followed by text the reader never returns), holds a tag not written
// in full as XML writes one (the reader stops at what it does not expect and
// reads the rest of the tag as content), or is cut inside a tag, comment or
// section; true otherwise, and for a block that holds no text at all (the
// reader refuses it by itself). Reads the bytes only.
bool lisibleSansRisque (const void* donnees, int taille);
} // namespace etat
