// The program list a host reads through IUnitInfo (the SDK's validator scans
// it too): JUCE's wrapper exports the processor's programs as one list as
// soon as there is a program, and a host that lists programs shows each
// name, so the single program must have one.
#include "hote_velmora.h"

TEST (HoteSdk, UnProgrammeNommeDansUneListe)
{
    auto hote = ouvrirVelmora();
    ASSERT_TRUE (hote->pret());

    const auto listes = hote->listesProgrammes();
    ASSERT_EQ (listes.size(), 1u);
    EXPECT_FALSE (listes[0].nom.empty());
    ASSERT_EQ (listes[0].programmes.size(), 1u);
    EXPECT_EQ (listes[0].programmes[0], "Default");
    hote->fermer();
}
