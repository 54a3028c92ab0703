#pragma once

// A read-only view of a recording, one pointer per channel. The analyses are
// free of JUCE, so they read this instead of a juce::AudioBuffer; the owner of
// the samples builds it with
//     VueAudio { buffer.getArrayOfReadPointers(), buffer.getNumChannels(), buffer.getNumSamples() }
// and keeps the samples alive and unchanged while an analysis reads them.

namespace dovrane::autoreglage
{
struct VueAudio
{
    const float* const* canaux = nullptr;
    int nombreCanaux = 0;
    int nombreEchantillons = 0;

    // True when there is at least one channel to read: a view with samples but
    // no channel (or no channel pointers) holds no audio at all.
    bool aDesCanaux() const noexcept
    {
        if (canaux == nullptr || nombreCanaux <= 0)
            return false;
        for (int c = 0; c < nombreCanaux; ++c)
            if (canaux[c] == nullptr)
                return false;
        return true;
    }
};

// Whether a recording is long enough to be analysed: at least one channel and
// at least (int) (rate x 0.5) samples, half a second. A view without channels is
// always too short, whatever its sample count says.
inline bool assezEntendu (const VueAudio& audio, double frequence) noexcept
{
    if (! audio.aDesCanaux() || audio.nombreEchantillons <= 0)
        return false;
    const double demi = frequence * 0.5;
    if (! (demi < 2147483647.0))
        return false;
    return audio.nombreEchantillons >= (demi > 0.0 ? static_cast<int> (demi) : 0);
}
} // namespace dovrane::autoreglage
