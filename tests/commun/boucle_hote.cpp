/*
 * Implements the test host's run loop. Registration calls from plug-in views add or remove entries
 * in a descriptor list and a timer list, both guarded by one mutex. The test thread drives passe
 * through tourner or tournerJusqua. Each pass copies the descriptors and takes its wait from the
 * nearest timer while holding the lock. It then polls and calls handlers without the lock, so
 * handlers can call back into the registration methods, and it rechecks each registration just
 * before each call.
 */
#include "boucle_hote.h"

#include <poll.h>

#include <algorithm>

using namespace Steinberg;

namespace hotesdk
{
tresult PLUGIN_API BoucleHote::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    const std::lock_guard<std::mutex> garde (verrou);
    // Duplicates are not checked: registering the same pair twice adds two entries, and a ready
    // descriptor then gets its handler called twice in one pass.
    liste.push_back ({ handler, fd });
    return kResultTrue;
}

tresult PLUGIN_API BoucleHote::unregisterEventHandler (Linux::IEventHandler* handler)
{
    if (handler == nullptr)
        return kInvalidArgument;
    // The interface withdraws the handler from every descriptor at once.
    const std::lock_guard<std::mutex> garde (verrou);
    const auto avant = liste.size();
    liste.erase (std::remove_if (liste.begin(), liste.end(), [&] (const Descripteur& e) { return e.handler == handler; }),
                 liste.end());
    // A handler with no entry is reported as an invalid argument.
    return liste.size() < avant ? kResultTrue : kInvalidArgument;
}

tresult PLUGIN_API BoucleHote::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval millisecondes)
{
    // A zero period is refused, since the timer would then be due on every pass.
    if (handler == nullptr || millisecondes == 0)
        return kInvalidArgument;
    const std::lock_guard<std::mutex> garde (verrou);
    const std::chrono::milliseconds periode ((long long) millisecondes);
    // The first call comes one period after registration, not at once.
    horloges.push_back ({ handler, periode, Horloge::now() + periode });
    return kResultTrue;
}

tresult PLUGIN_API BoucleHote::unregisterTimer (Linux::ITimerHandler* handler)
{
    const std::lock_guard<std::mutex> garde (verrou);
    // Only the first matching entry is removed; a timer registered twice keeps its other entry,
    // unlike the descriptor handlers, which lose all of theirs.
    const auto e = std::find_if (horloges.begin(), horloges.end(), [&] (const Minuterie& m) { return m.handler == handler; });
    if (e == horloges.end())
        return kInvalidArgument;
    horloges.erase (e);
    return kResultTrue;
}

tresult PLUGIN_API BoucleHote::queryInterface (const TUID demande, void** obj)
{
    if (FUnknownPrivate::iidEqual (demande, Linux::IRunLoop::iid) || FUnknownPrivate::iidEqual (demande, FUnknown::iid))
    {
        // The caller gets a counted reference and must release it; both interface IDs give the
        // same pointer.
        addRef();
        *obj = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

size_t BoucleHote::descripteurs() const
{
    const std::lock_guard<std::mutex> garde (verrou);
    return liste.size();
}

size_t BoucleHote::minuteries() const
{
    const std::lock_guard<std::mutex> garde (verrou);
    return horloges.size();
}

bool BoucleHote::enregistre (Linux::IEventHandler* handler, Linux::FileDescriptor fd) const
{
    const std::lock_guard<std::mutex> garde (verrou);
    return std::any_of (liste.begin(), liste.end(), [&] (const Descripteur& e) { return e.handler == handler && e.fd == fd; });
}

bool BoucleHote::enregistree (Linux::ITimerHandler* handler) const
{
    const std::lock_guard<std::mutex> garde (verrou);
    return std::any_of (horloges.begin(), horloges.end(), [&] (const Minuterie& m) { return m.handler == handler; });
}

void BoucleHote::passe (std::chrono::milliseconds attenteMax)
{
    // Working on a copy lets poll and the handlers run without the lock: a handler that registers
    // or unregisters would otherwise block forever on this non-recursive mutex.
    std::vector<Descripteur> copie;
    auto attente = attenteMax;
    {
        const std::lock_guard<std::mutex> garde (verrou);
        copie = liste;
        // The wait shrinks to the nearest deadline, clamped at zero. With a 10 ms limit, a timer
        // due in 3 ms gives a 3 ms wait, and an overdue one gives 0.
        const auto maintenant = Horloge::now();
        for (const auto& m : horloges)
            attente = std::min (attente, std::max (std::chrono::milliseconds (0),
                                                   std::chrono::duration_cast<std::chrono::milliseconds> (m.prochain - maintenant)));
    }

    std::vector<pollfd> attendus;
    for (const auto& e : copie)
        attendus.push_back ({ e.fd, POLLIN, 0 });
    // With no descriptors, poll on no descriptors serves only as a sleep until the next timer; it
    // is skipped when the wait is zero.
    if (attendus.empty())
    {
        if (attente.count() > 0)
            poll (nullptr, 0, (int) attente.count());
    }
    else if (poll (attendus.data(), (nfds_t) attendus.size(), (int) attente.count()) > 0)
    {
        // A handler may unregister itself or another one: each is called
        // only while still registered for that descriptor, as a host must.
        for (size_t i = 0; i < copie.size(); ++i)
            if ((attendus[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && enregistre (copie[i].handler, copie[i].fd))
            {
                ++appelsFd;
                copie[i].handler->onFDIsSet (copie[i].fd);
            }
    }

    // Due timers are collected under the lock and called after it is released, for the same reason
    // as the descriptors.
    std::vector<Linux::ITimerHandler*> dues;
    {
        const std::lock_guard<std::mutex> garde (verrou);
        const auto maintenant = Horloge::now();
        for (auto& m : horloges)
            if (m.prochain <= maintenant)
            {
                dues.push_back (m.handler);
                // The next deadline counts from now, not from the missed one: a late pass yields
                // one call, not a burst of catch-up calls.
                m.prochain = maintenant + m.periode;
            }
    }
    for (auto* h : dues)
        if (enregistree (h))
        {
            ++appelsTimer;
            h->onTimer();
        }
}

void BoucleHote::tourner (int millisecondes)
{
    // Each pass waits at most 10 ms or the time left, so a 25 ms run ends after about 10, 10 and 5
    // ms; zero or less runs no pass.
    const auto fin = Horloge::now() + std::chrono::milliseconds (millisecondes);
    for (auto maintenant = Horloge::now(); maintenant < fin; maintenant = Horloge::now())
        passe (std::min (std::chrono::milliseconds (10), std::chrono::duration_cast<std::chrono::milliseconds> (fin - maintenant)));
}

bool BoucleHote::tournerJusqua (const std::function<bool()>& condition, int millisecondes)
{
    const auto fin = Horloge::now() + std::chrono::milliseconds (millisecondes);
    // A condition already true returns true without any pass; the deadline is checked only between
    // passes, so a pass can overrun it by up to 10 ms plus handler time.
    while (! condition())
    {
        if (Horloge::now() >= fin)
            return false;
        passe (std::chrono::milliseconds (10));
    }
    return true;
}
} // namespace hotesdk
