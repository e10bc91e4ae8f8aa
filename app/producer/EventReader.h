#pragma once
// The producer's event stream (events.jsonl): new complete lines are parsed,
// filtered (other songs, injected terminal events, older snapshots of a
// streamed take in the same batch) and handed back as records in file order
// for the hub to dispatch by kind.

#include "JsonLines.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>

namespace veskdaw
{

struct ProducerEvent
{
    juce::String kind;
    juce::String song;
    juce::var value; // the whole parsed object

    juce::String text (const char* member, const juce::String& fallback = {}) const;
    double number (const char* member, double fallback = 0.0) const;
    bool has (const char* member) const;
};

// How a panel group follows the producer's events without knowing who reads
// them: it adds a handler for each kind it shows.
using EventHandler = std::function<void (const ProducerEvent&)>;
using FollowEvents = std::function<void (const juce::String& kind, EventHandler)>;

struct EventReaderBudget
{
    double ms = 8.0;            // parsing time per poll
    int events = 2000;          // events handed back per poll
    size_t queuedLines = 20000; // lines read ahead and not yet parsed
};

class EventReader
{
public:
    using Budget = EventReaderBudget;

    explicit EventReader (juce::File eventsFile, JsonLinesTail::Limits limits = {}, Budget budget = {})
        : tail (std::move (eventsFile), limits), budget (budget)
    {
    }

    void startAtEnd()
    {
        tail.startAtEnd();
        queued.clear();
    }

    // Reads what arrived since the last poll. Events for the current song (and
    // take events of any song) come back in order; `notices` receives the
    // activity lines about events that were dropped. A poll works within its
    // budget: what it could not reach waits for the next one (hasBacklog).
    std::vector<ProducerEvent> poll (const juce::String& currentSong, juce::StringArray& notices);
    bool hasBacklog() const { return ! queued.empty(); }

    // Routing of one parsed object, without the batch rule. False when the
    // event is dropped (a notice may be added).
    bool route (const juce::var& object, const juce::String& currentSong, juce::StringArray& notices,
                ProducerEvent& out);

    const juce::String& lastNoticeText() const { return lastNotice; }
    juce::int64 offset() const { return tail.offset(); }

    static bool isTerminal (const juce::String& kind);

private:
    JsonLinesTail tail;
    Budget budget;
    std::deque<std::string> queued;
    juce::String lastNotice;
};

// A take or ghost name as the producer gives it ("_prop_" + song, or that plus
// "." and a suffix for a streamed snapshot) belongs to `song` only when it
// names exactly that song and can stand as a file name inside songs/.
bool takeNameBelongsTo (const juce::String& name, const juce::String& song);

// What a "proposal" event opens: the take file stem of the current song, or
// empty when the event names another song's take (or a name that cannot be a
// file inside songs/). An event without a name means the current song's take.
juce::String proposalStemFor (const juce::String& proposal, const juce::String& song);

// The song a take name is about: the text after its first "_prop_", cut before
// its last ".ghost" when it has one.
juce::String songOfTakeName (const juce::String& name);

// The status text of a "progress" event: ten cells, the percentage, the text.
juce::String progressStatusText (double pct, const juce::String& text);

// The info line of a "done" event; empty when the run was too short to tell.
juce::String runReceiptText (const juce::var& stats);

// The activity line of an "analysis" event: "analysis[<which>]: peak <peak>
// dBFS | clipped <n> | LUFS <lufs>" ("?", "0.0", "0" and "0.0" for what it lacks).
juce::String analysisActivityText (const ProducerEvent&);
// The text of an "action" event's pill: its summary, else its tool ("?").
juce::String actionPillText (const ProducerEvent&);

} // namespace veskdaw

namespace veskdaw
{

// Whether a producer run is under way (the Send button reads "Stop"). A run
// ends with the producer's "done"; a run whose producer errs and then goes
// quiet, or dies, must not leave the button stuck: both free it with a notice.
class RunState
{
public:
    void start (juce::uint32 nowMs);
    // Returns a notice when the event ended the run in an unusual way (empty otherwise).
    juce::String onEvent (const ProducerEvent& ev, juce::uint32 nowMs);
    // Called by the liveness check when the producer counts as offline.
    juce::String onProducerOffline();
    // Called by the UI tick: an error not followed by "done" within the grace time frees the run.
    juce::String tick (juce::uint32 nowMs);

    bool busy() const { return running; }
    static constexpr juce::uint32 errorGraceMs = 10000;

private:
    bool running = false;
    bool erred = false;
    juce::uint32 errorAt = 0;
};

} // namespace veskdaw
