// Test main of the SDK-only host's tests (no JUCE in this process but the module's).
#include <gtest/gtest.h>

#include "../../commun/ports_essai.h"
#include "../../commun/sans_affichage.h"

// The module joins a network leader on six loopback ports from its first use:
// six free ports of this process's own, so that no leader another test (or
// this computer) runs ever meets it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    sansAffichage();
    choisirPortsEssai (700);
    return RUN_ALL_TESTS();
}
