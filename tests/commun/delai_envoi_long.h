#pragma once

// A send bound of a minute for the life of the object (then the one before).
// With the usual second, a caller that waited on a blocked send and one that a
// loaded machine held up take about as long; with a minute, a wait on the
// socket stands out by tens of seconds, and a destruction that waited for the
// send runs out the member's 3000 ms stop limit, which JUCE reports (fils_tues.h).
// Make it before the members or instances it is meant for.

#include <liaison.h>

namespace essais
{

class DelaiEnvoiLong
{
public:
    static constexpr int delaiMs = 60000;

    /** Longer than any stall of a busy machine, far shorter than delaiMs:
        a time above it is a wait on the socket. */
    static constexpr double attenteSurLaPriseMs = 20000.0;

    DelaiEnvoiLong() { dovrane::reseau::Liaison::reglerDelaiEnvoiPourEssais (delaiMs); }
    ~DelaiEnvoiLong() { dovrane::reseau::Liaison::reglerDelaiEnvoiPourEssais (ancien); }

private:
    const int ancien = dovrane::reseau::Liaison::delaiEnvoiMs();

    DelaiEnvoiLong (const DelaiEnvoiLong&) = delete;
    DelaiEnvoiLong& operator= (const DelaiEnvoiLong&) = delete;
};

} // namespace essais
