// The analysis tool's WAV reader, on bytes made here: exact decoding, and no
// read past the bytes whatever a damaged header claims (the sanitizers watch).

#include "lecteur_wav.h"
#include "wav_essai.h"

#include <gtest/gtest.h>

using namespace dovrane;
using namespace dovrane::autoreglage::essais;

namespace
{
// Copies a string's characters into a byte vector, because decoderWav takes bytes while fichierWav
// builds a string.
std::vector<std::uint8_t> octets (const std::string& s) { return { s.begin(), s.end() }; }

// Channel 0 rises from −0.5 to just under 0.5, and every other channel falls at half that slope
// from 0.25. The channels differ, so swapped or mixed channels fail the comparison; for n = 300
// and i = 75, channel 0 holds −0.25 and channel 1 holds 0.125.
Enregistrement rampe (int canaux, size_t n)
{
    Enregistrement e (canaux, n);
    for (size_t i = 0; i < n; ++i)
        for (size_t c = 0; c < e.canaux.size(); ++c)
            e.canaux[c][i] = static_cast<float> ((static_cast<double> (i) / n - 0.5) * (c == 0 ? 1.0 : -0.5));
    return e;
}
} // namespace

TEST (LecteurWav, DecodeChaqueFormat)
{
    const Enregistrement e = rampe (2, 300);
    struct Cas
    {
        Codage codage;
        int bits;
        bool flottant;
        double pas;
    };
    // The tolerance pas is one sample step for 16 and 24 bits (2^-15 and 2^-23) and 1e-9 for
    // 32-bit PCM. For both float encodings it is 0, since float samples must come back exactly.
    for (const Cas c : { Cas { Codage::pcm16, 16, false, 1.0 / 32768 }, Cas { Codage::pcm24, 24, false, 1.0 / 8388608 },
                         Cas { Codage::pcm32, 32, false, 1e-9 }, Cas { Codage::flottant32, 32, true, 0.0 },
                         Cas { Codage::flottant32Etendu, 32, true, 0.0 } })
    {
        outils::SonWav son;
        // ASSERT rather than EXPECT, so a refused case stops before its empty son is indexed
        // below.
        ASSERT_EQ (outils::decoderWav (octets (fichierWav (e, 44100, c.codage)), son), "") << c.bits;
        EXPECT_EQ (son.frequence, 44100.0);
        EXPECT_EQ (son.bits, c.bits);
        EXPECT_EQ (son.flottant, c.flottant);
        ASSERT_EQ (son.canaux.size(), 2u);
        ASSERT_EQ (son.canaux[0].size(), 300u);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < 300; ++i)
                ASSERT_NEAR (son.canaux[ch][i], e.canaux[ch][i], c.pas) << c.bits << " " << ch << " " << i;
    }

    // Full-scale negative values and sign extension of 24-bit samples.
    Enregistrement bornes (1, 2);
    bornes.canaux[0] = { -1.0f, -0.5f };
    outils::SonWav son;
    ASSERT_EQ (outils::decoderWav (octets (fichierWav (bornes, 8000, Codage::pcm24)), son), "");
    // 2e-7 is a little more than one 24-bit step. A negative 24-bit value read without extending
    // its top bit would come out positive, far from the expected value.
    EXPECT_NEAR (son.canaux[0][0], -1.0, 2e-7);
    EXPECT_NEAR (son.canaux[0][1], -0.5, 2e-7);
}

TEST (LecteurWav, TroncatureEtEnTetesAbimes)
{
    const Enregistrement e = rampe (2, 40);
    const std::string bon = fichierWav (e, 48000, Codage::pcm24);
    // The data is 40 frames × 2 channels × 3 bytes = 240 bytes, so what is left is the header, and
    // 6 is the size of one frame.
    const size_t enTete = bon.size() - 40 * 6;

    // Every prefix: either refused or a whole number of frames that the bytes hold.
    for (size_t n = 0; n <= bon.size(); ++n)
    {
        outils::SonWav son;
        const std::string erreur = outils::decoderWav (octets (bon.substr (0, n)), son);
        // Any prefix cut inside the header must be refused. From the header on, n − enTete data
        // bytes give (n − enTete) / 6 frames, e.g. 13 bytes give 2 frames, with the partial frame
        // dropped.
        if (n < enTete)
            EXPECT_FALSE (erreur.empty()) << n;
        else
        {
            ASSERT_EQ (erreur, "") << n;
            EXPECT_EQ (son.canaux[0].size(), (n - enTete) / 6) << n;
        }
    }

    // Every header byte replaced by a few telling values: never a read past the end.
    for (size_t p = 0; p < enTete; ++p)
        for (const std::uint8_t v : { std::uint8_t { 0x00 }, std::uint8_t { 0x01 }, std::uint8_t { 0x7F }, std::uint8_t { 0xFF } })
        {
            std::vector<std::uint8_t> abime = octets (bon);
            abime[p] = v;
            outils::SonWav son;
            const std::string erreur = outils::decoderWav (abime, son);
            // A damaged byte may still leave a readable file. The decoded samples, times their
            // size in bytes, must then fit in the file, or the reader has produced samples from
            // bytes it does not have.
            if (erreur.empty())
            {
                ASSERT_TRUE (son.canaux.size() == 1 || son.canaux.size() == 2) << p;
                EXPECT_LE (son.canaux[0].size() * son.canaux.size() * static_cast<size_t> (son.bits / 8), abime.size()) << p;
            }
        }

    outils::SonWav son;
    // The error texts are compared byte for byte, including their UTF-8 accents, so any change to
    // the reader's messages breaks these checks.
    EXPECT_EQ (outils::decoderWav (octets (fichierWav (e, 48000, Codage::pcm8)), son),
               "format d'\xC3\xA9" "chantillons non lu (PCM 16, 24 ou 32 bits, ou flottant 32 bits)");
    // Three channels of 10 zero samples: the channel count alone is what gets refused.
    Enregistrement trois (3, 10);
    EXPECT_EQ (outils::decoderWav (octets (fichierWav (trois, 48000, Codage::pcm16)), son),
               "seuls les fichiers mono ou st\xC3\xA9r\xC3\xA9o sont lus");
    EXPECT_EQ (outils::lireWav ("/nonexistent/velmora.wav", son), "impossible d'ouvrir le fichier");
}
