/*
 * Turns appended lines into events for the current song, and separately tracks whether a run is
 * under way. EventReader::poll moves lines from the tail into a queue, parses them within its
 * budget and passes each object through route; what it does not reach stays queued for the next
 * call. Free functions turn take names and event values into file stems and display text. RunState
 * is driven from outside by start, events, offline calls and ticks, and gives a notice when a run
 * ends without a "done".
 */
#include "EventReader.h"

#include "song/SongJson.h"

#include <cmath>

namespace veskdaw
{

namespace
{
// Keeps one Identifier per name and thread, so repeated lookups of a member do not build it again.
// The returned reference stays good while the thread lives, because map entries do not move and
// none are erased.
const juce::Identifier& idOf (const char* name)
{
    thread_local std::map<std::string, juce::Identifier> cache;
    auto it = cache.find (name);
    if (it == cache.end())
        it = cache.emplace (name, juce::Identifier (name)).first;
    return it->second;
}

// Numbers and booleans come back as their text. Void values, objects and arrays give the fallback,
// just as a missing member does.
juce::String textOf (const juce::var& object, const char* member, const juce::String& fallback = {})
{
    if (auto* o = object.getDynamicObject())
        if (o->hasProperty (idOf (member)))
        {
            const auto& v = o->getProperty (idOf (member));
            if (v.isString())
                return v.toString();
            if (! v.isVoid() && ! v.isUndefined() && ! v.isObject() && ! v.isArray())
                return v.toString();
        }
    return fallback;
}
} // namespace

juce::String ProducerEvent::text (const char* member, const juce::String& fallback) const
{
    return textOf (value, member, fallback);
}

// A number written as text is not converted and gives the fallback; a boolean reads as 0 or 1.
double ProducerEvent::number (const char* member, double fallback) const
{
    if (auto* o = value.getDynamicObject())
        if (o->hasProperty (idOf (member)))
        {
            const auto& v = o->getProperty (idOf (member));
            if (v.isDouble() || v.isInt() || v.isInt64() || v.isBool())
                return (double) v;
        }
    return fallback;
}

// Presence alone counts, whatever the value: a member for which text and number give their
// fallback can still be present here.
bool ProducerEvent::has (const char* member) const
{
    auto* o = value.getDynamicObject();
    return o != nullptr && o->hasProperty (idOf (member));
}

bool EventReader::isTerminal (const juce::String& kind)
{
    return kind == "accepted" || kind == "rejected" || kind == "done" || kind == "error";
}

bool EventReader::route (const juce::var& object, const juce::String& currentSong, juce::StringArray& notices,
                         ProducerEvent& out)
{
    if (! object.isObject())
        return false;
    // From here on `out` is overwritten even when the event is then dropped, so callers may use it
    // only after a true result.
    out.value = object;
    // a kind that is not a text names no event
    out.kind = object.getProperty ("kind", {}).isString() ? object.getProperty ("kind", {}).toString() : juce::String();
    out.song = textOf (object, "song");
    if (out.kind.isEmpty())
        return false;
    const bool terminal = isTerminal (out.kind);

    // Take events pass for any song, and an event that names no song also gets past this test. Of
    // the rest, only terminal kinds leave a notice; others vanish silently.
    if (out.song.isNotEmpty() && out.song != currentSong && out.kind != "proposal" && out.kind != "proposal_progress")
    {
        if (terminal)
        {
            auto key = out.song + "|" + out.kind;
            // Only a direct repeat is kept quiet: "done" twice from song A gives one notice, but
            // A, B, A gives three.
            if (key != lastNotice)
            {
                lastNotice = key;
                notices.add ("[ui] (" + out.song + ") " + out.kind + " in another project - ignored");
            }
        }
        return false;
    }
    // A terminal event must carry a song or a "t" member. One with "t" and no song goes through as
    // the current song's.
    if (terminal && out.song.isEmpty() && ! out.has ("t"))
    {
        notices.add ("[ui] dropped an injected '" + out.kind + "' event (not from this daemon)");
        return false;
    }
    return true;
}

std::vector<ProducerEvent> EventReader::poll (const juce::String& currentSong, juce::StringArray& notices)
{
    std::vector<ProducerEvent> events;
    // The limit is tested before reading, so one read may carry the queue past it. Further reading
    // then waits until parsing has brought the queue below the limit.
    if (queued.size() < budget.queuedLines)
        for (auto& line : tail.poll())
            queued.push_back (std::move (line));
    // Asked for before the early return, so dropped lines are reported even when no whole line
    // arrived.
    if (const auto [lines, bytes] = tail.takeDropped(); lines > 0)
        notices.add ("[ui] dropped " + juce::String (lines) + " producer event line" + (lines == 1 ? "" : "s")
                     + " too long to read" + (bytes > 0 ? " (skipped " + juce::String (bytes) + " bytes)" : juce::String()));
    if (queued.empty())
        return events;

    // of several snapshots of a streamed take in one batch only the newest counts
    static const std::string progressWord = "\"proposal_progress\"";
    // The search covers the whole queue, not just the part this poll will reach. An older snapshot
    // is therefore dropped even when the newest one comes out in a later poll.
    long lastProgress = -1;
    for (long i = (long) queued.size() - 1; i >= 0; --i)
        if (queued[(size_t) i].find (progressWord) != std::string::npos)
        {
            lastProgress = i;
            break;
        }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    long i = 0;
    int torn = 0;
    for (; i < (long) queued.size(); ++i)
    {
        // The clock is read only at every 16th line and not at the first, so a poll gets through
        // at least 16 queued lines unless the event limit stops it sooner. This guarantees
        // progress even when parsing is slow.
        if ((int) events.size() >= budget.events
            || (i > 0 && (i & 15) == 0 && juce::Time::getMillisecondCounterHiRes() - started > budget.ms))
            break;
        const auto& line = queued[(size_t) i];
        const bool mentionsProgress = line.find (progressWord) != std::string::npos;
        juce::var object;
        size_t tornBytes = 0;
        if (! parseEventLine (line, object, &tornBytes))
            continue;
        torn += tornBytes > 0 ? 1 : 0;
        ProducerEvent ev;
        if (! route (object, currentSong, notices, ev))
            continue;
        if (ev.kind == "proposal_progress" && (i != lastProgress || ! mentionsProgress))
            continue;
        events.push_back (std::move (ev));
    }
    // Removes every line reached, including those that were unreadable or filtered out. `i` is the
    // first line not handled, so it is also the count to erase.
    queued.erase (queued.begin(), queued.begin() + i);
    if (torn > 0)
        notices.add ("[ui] dropped the torn start of " + juce::String (torn) + " producer event line"
                     + (torn == 1 ? "" : "s"));
    return events;
}

bool takeNameBelongsTo (const juce::String& name, const juce::String& song)
{
    if (song.isEmpty() || name.containsChar ('/') || name.containsChar ('\\') || name.contains (".."))
        return false;
    // The "." after the stem keeps songs with a common beginning apart: for "beat", "_prop_beat.3"
    // belongs and "_prop_beat2" does not.
    const auto stem = "_prop_" + song;
    return name == stem || name.startsWith (stem + ".");
}

juce::String proposalStemFor (const juce::String& proposal, const juce::String& song)
{
    if (song.isEmpty())
        return {};
    // Stricter than takeNameBelongsTo: for "beat" only "_prop_beat" or an empty name is accepted,
    // and "_prop_beat.3" gives an empty result.
    const auto stem = "_prop_" + song;
    if (proposal.isEmpty() || proposal == stem)
        return stem;
    return {};
}

juce::String songOfTakeName (const juce::String& name)
{
    // An empty result can mean no prefix or nothing after it, so the next test tells them apart:
    // "beat" stays "beat", while "_prop_" alone gives an empty song. "_prop_beat.ghost2" ends as
    // "beat".
    auto rest = name.fromFirstOccurrenceOf ("_prop_", false, false);
    if (rest.isEmpty() && ! name.contains ("_prop_"))
        rest = name;
    if (rest.contains (".ghost"))
        rest = rest.upToLastOccurrenceOf (".ghost", false, false);
    return rest;
}

juce::String progressStatusText (double pct, const juce::String& text)
{
    pct = std::isfinite (pct) ? juce::jlimit (0.0, 100.0, pct) : 0.0; // an event's number, held to a percentage
    // Rounds to the nearest cell, with halves going up: 44 fills four cells and 45 fills five.
    auto filled = (int) juce::jlimit (0L, 10L, std::lround (pct / 10.0));
    juce::String bar;
    for (int i = 0; i < 10; ++i)
        bar << (i < filled ? juce::String::fromUTF8 ("\xe2\x96\xb0") : juce::String::fromUTF8 ("\xe2\x96\xb1"));
    char num[64];
    std::snprintf (num, sizeof num, "%g", pct);
    return bar + " " + juce::String (num) + "%  " + text;
}

juce::String analysisActivityText (const ProducerEvent& ev)
{
    return "analysis[" + ev.text ("which", "?") + "]: peak " + ev.text ("peak", "0.0") + " dBFS | clipped "
           + ev.text ("clipped", "0") + " | LUFS " + ev.text ("lufs", "0.0");
}

juce::String actionPillText (const ProducerEvent& ev)
{
    return ev.text ("summary").isNotEmpty() ? ev.text ("summary") : ev.text ("tool", "?");
}

juce::String runReceiptText (const juce::var& stats)
{
    if (! stats.isObject())
        return {};
    auto duration = (double) stats.getProperty ("duration_s", 0.0);
    // Written as a negation so that a NaN duration also gives no receipt.
    if (! (duration > 0.5))
        return {};
    // The fraction of a second is cut off: 125.9 with one action gives "run receipt: 2m 5s - 1
    // action".
    auto s = (long long) duration;
    auto actions = (int) stats.getProperty ("actions", 0);
    juce::String out = "run receipt: ";
    if (s >= 60)
        out << juce::String (s / 60) << "m ";
    out << juce::String (s % 60) << "s - " << actions << " action" << (actions == 1 ? "" : "s");
    return out;
}

} // namespace veskdaw

namespace veskdaw
{

void RunState::start (juce::uint32)
{
    // Clearing the error too keeps one left from an earlier run from freeing this run on a later
    // tick.
    running = true;
    erred = false;
}

juce::String RunState::onEvent (const ProducerEvent& ev, juce::uint32 nowMs)
{
    if (ev.kind == "done")
    {
        running = false;
        erred = false;
    }
    else if (ev.kind == "error" && running)
    {
        // An error does not end the run at once; it starts the grace time that tick measures, and
        // another error starts it afresh. Errors outside a run are ignored.
        erred = true;
        errorAt = nowMs;
    }
    return {};
}

juce::String RunState::onProducerOffline()
{
    // Calls made while no run is under way stay silent, so a repeated offline check gives one
    // notice per run.
    if (! running)
        return {};
    running = false;
    erred = false;
    return "[ui] the agent went away mid-run - Send is free again (the song is unchanged)";
}

juce::String RunState::tick (juce::uint32 nowMs)
{
    // The unsigned subtraction stays right when the millisecond counter wraps: an error at
    // 4294967290 and a tick at 10 are 16 ms apart.
    if (running && erred && nowMs - errorAt > errorGraceMs)
    {
        running = false;
        erred = false;
        return "[ui] the agent stopped after an error - Send is free again";
    }
    return {};
}

} // namespace veskdaw
