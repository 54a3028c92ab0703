// Windows: the focus filter is X11's (see clavier_hote.h); nothing to filter here.
#include "clavier_hote.h"

ClavierHote::ClavierHote (juce::Component& f) : fenetre (f) { juce::ignoreUnused (fenetre); }
ClavierHote::~ClavierHote() = default;
