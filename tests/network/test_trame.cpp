// The frame decoder on its own: chunking, skipped headers, breaks and bounds.

#include "trame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dovrane::reseau;

namespace
{
// Writes a raw header (the magic, then the length, each as four bytes starting with the low byte),
// which lets tests produce lengths that encoderTrame never writes.
std::vector<std::uint8_t> enTete (std::uint32_t magie, std::uint32_t longueur)
{
    std::vector<std::uint8_t> o;

    for (auto mot : { magie, longueur })
        for (int i = 0; i < 4; ++i)
            o.push_back ((std::uint8_t) (mot >> (8 * i)));

    return o;
}

std::vector<std::uint8_t> trame (const std::string& s) { return encoderTrame (s.data(), s.size()); }

void ajouterA (std::vector<std::uint8_t>& flux, const std::vector<std::uint8_t>& o) { flux.insert (flux.end(), o.begin(), o.end()); }

// sain holds only the result of the last ajouter call.
struct Lecture
{
    std::vector<std::string> charges;
    bool sain = true;
};

// Feeds the stream in chunks of morceau bytes, with a shorter last chunk; for example, 10 bytes
// with morceau 3 go in as 3, 3, 3, 1. A break is therefore seen only if ajouter keeps returning
// false afterwards.
Lecture decoder (const std::vector<std::uint8_t>& flux, std::size_t morceau, std::uint32_t plafond = plafondCharge)
{
    DecodeurTrames d (plafond);
    Lecture r;

    for (std::size_t i = 0; i < flux.size(); i += morceau)
        r.sain = d.ajouter (flux.data() + i, std::min (morceau, flux.size() - i),
                            [&r] (const std::uint8_t* c, std::size_t n) { r.charges.emplace_back ((const char*) c, n); });

    return r;
}
} // namespace

TEST (Trame, EnTeteMagieEtLongueurPetitBoutiste)
{
    const auto t = trame ("{\"type\": \"piste\"}");
    // 8 header bytes plus the 17-byte payload.
    ASSERT_EQ (t.size(), 8u + 17u);
    EXPECT_EQ (std::vector<std::uint8_t> (t.begin(), t.begin() + 8),
               (std::vector<std::uint8_t> { 0x52, 0x56, 0x4F, 0x44, 17, 0, 0, 0 }));
    EXPECT_EQ (std::string (t.begin() + 8, t.end()), "{\"type\": \"piste\"}");
}

// The chunk sizes split headers and payloads at many different points; 8 matches the header's
// size, and the 70000-byte payload spans many 4096-byte chunks.
TEST (Trame, LesTramesSortentEntieresQuelQueSoitLeDecoupage)
{
    // A zero length and a negative length carry nothing and are skipped.
    std::vector<std::uint8_t> flux;
    ajouterA (flux, trame ("a"));
    ajouterA (flux, enTete (magieTrame, 0));
    ajouterA (flux, trame ("bc"));
    // 0xFFFFFFF0 read as a signed 32-bit value is -16.
    ajouterA (flux, enTete (magieTrame, 0xFFFFFFF0u));
    ajouterA (flux, trame (std::string (70000, 'x')));
    ajouterA (flux, trame ("d"));

    for (std::size_t morceau : { (std::size_t) 1, (std::size_t) 3, (std::size_t) 7, (std::size_t) 8, (std::size_t) 4096, flux.size() })
    {
        SCOPED_TRACE (morceau);
        const auto r = decoder (flux, morceau);
        EXPECT_TRUE (r.sain);
        ASSERT_EQ (r.charges.size(), 4u);
        EXPECT_EQ (r.charges[0], "a");
        EXPECT_EQ (r.charges[1], "bc");
        EXPECT_EQ (r.charges[2], std::string (70000, 'x'));
        EXPECT_EQ (r.charges[3], "d");
    }
}

TEST (Trame, UneMagieFausseOuUneLongueurTropGrandeRompentLeFlux)
{
    struct Cas { const char* nom; std::vector<std::uint8_t> enTete; };
    // 0x7FFFFFFF is the largest positive 32-bit length; plafondCharge + 1 is one byte past the
    // cap.
    const std::vector<Cas> cas = {
        { "magie fausse", enTete (0x444F5653u, 1) },
        { "magie inversee", enTete (0x52564F44u, 1) },
        { "longueur 0x7FFFFFFF", enTete (magieTrame, 0x7FFFFFFFu) },
        { "un octet de trop", enTete (magieTrame, plafondCharge + 1) },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        std::vector<std::uint8_t> flux;
        ajouterA (flux, trame ("avant"));
        ajouterA (flux, c.enTete);
        // Sixteen bytes that would look like the start of a payload come after the bad header.
        ajouterA (flux, std::vector<std::uint8_t> (16, '{'));
        ajouterA (flux, trame ("apres"));   // never delivered once broken

        for (std::size_t morceau : { (std::size_t) 1, flux.size() })
        {
            const auto r = decoder (flux, morceau);
            EXPECT_FALSE (r.sain);
            EXPECT_EQ (r.charges, std::vector<std::string> { "avant" });
        }
    }
}

TEST (Trame, LePlafondLuiMemeEstAdmis)
{
    std::vector<std::uint8_t> flux;
    ajouterA (flux, trame (std::string (1000, 'p')));
    // 1008 bytes go in as 333, 333, 333 and 9, so a payload exactly at the cap is read across
    // chunk boundaries.
    const auto r = decoder (flux, 333, 1000);
    EXPECT_TRUE (r.sain);
    ASSERT_EQ (r.charges.size(), 1u);
    EXPECT_EQ (r.charges[0].size(), 1000u);
}

TEST (Trame, UneChargeInacheveeNEstPasLivree)
{
    DecodeurTrames d;
    auto t = trame ("{\"type\": \"regler\"}");
    int livrees = 0;
    // A frame one byte short is kept pending, and ajouter still reports a healthy stream.
    EXPECT_TRUE (d.ajouter (t.data(), t.size() - 1, [&] (const std::uint8_t*, std::size_t) { ++livrees; }));
    EXPECT_EQ (livrees, 0);
    EXPECT_TRUE (d.trameEntamee());

    DecodeurTrames e;
    // Five bytes stop partway through the header, and a frame is already counted as begun.
    EXPECT_TRUE (e.ajouter (t.data(), 5, [&] (const std::uint8_t*, std::size_t) { ++livrees; }));
    EXPECT_TRUE (e.trameEntamee());
    EXPECT_EQ (livrees, 0);
}
