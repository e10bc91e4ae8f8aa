#pragma once
// Ableton Link for an edit: one session object per Edit (Edit::getAbletonLink).
//
// Link runs its own threads; every listener call is moved to the message
// thread (and dropped when the session object is gone by then), so listeners
// may touch the transport and the UI. The Link library object is made only
// when Link is first enabled, so an edit that never uses Link opens no socket.

#include <juce_events/juce_events.h>

#include <memory>

namespace engine
{
class Edit;

class AbletonLink
{
public:
    explicit AbletonLink (Edit&);
    ~AbletonLink();

    /** Called on the message thread. */
    struct Listener
    {
        virtual ~Listener() = default;
        /** A peer changed the session tempo (bpm). */
        virtual void linkRequestedTempoChange (double /*bpm*/) {}
        /** With start/stop sync on: a peer started or stopped playing. */
        virtual void linkRequestedStartStopChange (bool /*isPlaying*/) {}
        /** The number of peers changed. */
        virtual void linkConnectionChanged() {}
        /** While playing with peers: the edit's beat phase differs from the
            session's by this many beats (quantum 4); moving the transport by it
            lines the edit up with the session. */
        virtual void linkRequestedPositionChange (double /*beatDelta*/) {}
    };

    void addListener (Listener*);
    void removeListener (Listener*);

    void setEnabled (bool);
    bool isEnabled() const noexcept;
    void enableStartStopSync (bool);
    bool isStartStopSyncEnabled() const noexcept;

    int getNumPeers() const noexcept;
    bool isConnected() const noexcept { return getNumPeers() > 0; }

    /** The session's tempo (the edit's first tempo while Link is off). */
    double getSessionTempo() const;
    /** Asks the session for a tempo (all peers follow). */
    void requestTempoChange (double bpm);
    /** With start/stop sync on: asks the session to start or stop playing. */
    void requestStartStopChange (bool isPlaying);

    /** The lag (beats) beyond which a position change is asked for. */
    void setPositionTolerance (double beats) noexcept { positionTolerance = beats; }

    struct Impl;

private:
    Edit& edit;
    std::shared_ptr<Impl> impl;   // Link's threads hold weak references
    double positionTolerance = 0.05;
};

} // namespace engine
