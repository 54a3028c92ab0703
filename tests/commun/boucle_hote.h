#pragma once

// The host's run loop as a Linux VST3 host hands it to the plug-in's views
// (Steinberg::Linux::IRunLoop): event handlers on file descriptors and
// timers, served by the host's own loop, which the test turns on its thread
// (the host's message thread). One object may serve every view, as DAWs do.
// It keeps count of what is registered and of the references the plug-in
// holds, and never calls a handler once it was unregistered.

#include <pluginterfaces/gui/iplugview.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace hotesdk
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class BoucleHote : public Steinberg::Linux::IRunLoop
{
public:
    BoucleHote() = default;
    virtual ~BoucleHote() = default;

    // Runs the loop on the calling thread for this long: waits on the
    // registered descriptors and the timers, and calls each ready handler.
    void tourner (int millisecondes);
    // Runs it until the condition holds (true) or the time is up (false).
    bool tournerJusqua (const std::function<bool()>& condition, int millisecondes);

    // Registrations in force: (handler, descriptor) pairs and timers.
    size_t descripteurs() const;
    size_t minuteries() const;
    // Calls made to handlers so far.
    long appelsDescripteurs() const { return appelsFd.load(); }
    long appelsMinuteries() const { return appelsTimer.load(); }
    // The references the plug-in took and did not give back.
    long references() const { return compte.load(); }

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval millisecondes) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID demande, void** obj) override;
    // Counted, never deleting: the test owns the loop.
    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++compte; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --compte; }

    BoucleHote (const BoucleHote&) = delete;
    BoucleHote& operator= (const BoucleHote&) = delete;

private:
    using Horloge = std::chrono::steady_clock;

    struct Descripteur
    {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
    };
    struct Minuterie
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds periode;
        Horloge::time_point prochain;
    };

    bool enregistre (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) const;
    bool enregistree (Steinberg::Linux::ITimerHandler* handler) const;
    // One pass: waits at most this long, then calls what is ready.
    void passe (std::chrono::milliseconds attenteMax);

    mutable std::mutex verrou;
    std::vector<Descripteur> liste;
    std::vector<Minuterie> horloges;
    std::atomic<long> compte { 0 }, appelsFd { 0 }, appelsTimer { 0 };
};

#pragma GCC diagnostic pop
} // namespace hotesdk
