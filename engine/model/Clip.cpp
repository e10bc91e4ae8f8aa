/*
 * Holds the editing side of clips and notes and compiles MIDI clips for playback. A note edit
 * calls the list's onChange, which MidiClip ties to Clip::changed(), and that tells the track, as
 * a position change does. createPlayback() turns the notes from beats into seconds and then
 * samples, and copies them into a sorted event list, so later edits do not touch a list already
 * compiled. During playback addMidi() picks the block's events out of that list.
 */
#include "Clip.h"
#include "Tempo.h"
#include "Track.h"

#include <cmath>

namespace engine
{
void MidiEventCollector::sort() noexcept
{
    for (int i = 1; i < count; ++i)
    {
        auto e = events[(size_t) i];
        int j = i - 1;
        // The strict comparison leaves events with equal offsets in the order they were added, so
        // a note-off put in ahead of a note-on stays ahead.
        while (j >= 0 && events[(size_t) j].sampleOffset > e.sampleOffset)
        {
            events[(size_t) j + 1] = events[(size_t) j];
            --j;
        }
        events[(size_t) j + 1] = e;
    }
}

//==============================================================================
Clip::Clip (AudioTrack& owner, const juce::String& n, ClipPosition p)
    : track (owner), name (n), position (p) {}

void Clip::setPosition (ClipPosition p)
{
    position = p;
    changed();
}

void Clip::setStart (double newStart, bool preserveLength)
{
    auto p = position;
    // Read before the start moves. A clip at 2..6 given start 3 becomes 3..7 with its length
    // preserved and 3..6 without; the offset stays as it was in both cases.
    const double len = p.getLength();
    p.time.start = newStart;
    if (preserveLength)
        p.time.end = newStart + len;
    setPosition (p);
}

void Clip::setLength (double newLength)
{
    auto p = position;
    // A negative length gives an empty clip at the same start.
    p.time.end = p.time.start + juce::jmax (0.0, newLength);
    setPosition (p);
}

void Clip::removeFromParent() { track.removeClip (*this); }

void Clip::changed() { track.changed(); }

//==============================================================================
void MidiList::addNote (int noteNumber, double startBeat, double lengthInBeats, int velocity, int colour, juce::UndoManager*)
{
    // Velocity is at least 1 because MIDI reads a note-on with velocity 0 as a note-off.
    Note n { juce::jlimit (0, 127, noteNumber), startBeat, juce::jmax (0.0, lengthInBeats),
             juce::jlimit (1, 127, velocity), colour };
    // upper_bound places the note behind those with the same start, which keeps the order of
    // adding.
    auto it = std::upper_bound (notes.begin(), notes.end(), startBeat,
                                [] (double b, const Note& x) { return b < x.startBeat; });
    notes.insert (it, n);
    changed();
}

void MidiList::removeNote (int index, juce::UndoManager*)
{
    // An index out of range changes nothing and sends no notification.
    if (index >= 0 && index < (int) notes.size())
    {
        notes.erase (notes.begin() + index);
        changed();
    }
}

void MidiList::clear (juce::UndoManager*)
{
    if (! notes.empty())
    {
        notes.clear();
        changed();
    }
}

void MidiList::setNotes (std::vector<Note> n)
{
    std::stable_sort (n.begin(), n.end(), [] (const Note& a, const Note& b) { return a.startBeat < b.startBeat; });
    notes = std::move (n);
    changed();
}

//==============================================================================
namespace
{
/** The first sample whose time is at or after t. */
inline juce::int64 timeToSample (double t, double sr) noexcept
{
    // The small tolerance keeps a time that rounding has put a hair above a sample on that sample:
    // 24000.0000001 gives 24000, not 24001.
    return (juce::int64) std::ceil (t * sr - 1.0e-6);
}

// Keeps no play position: addMidi() searches the list afresh for the block's start, so a jump of
// the transport needs no reset.
class MidiClipPlayback : public ClipPlayback
{
public:
    struct Event
    {
        juce::int64 sample;
        juce::uint8 bytes[3];
        int order;   // note-offs (0) before note-ons (1) at the same sample
    };
    std::vector<Event> events;

    bool producesMidi() const override { return true; }

    void addMidi (const ClipBlock& b, MidiEventCollector& out) override
    {
        if (! b.isPlaying)
            return;
        // The end is exclusive: with a block of 512 from sample 0, an event at 512 comes out at
        // offset 0 of the next block.
        const auto end = b.startSample + b.numSamples;
        auto it = std::lower_bound (events.begin(), events.end(), b.startSample,
                                    [] (const Event& e, juce::int64 s) { return e.sample < s; });
        for (; it != events.end() && it->sample < end; ++it)
            out.add (juce::MidiMessage (it->bytes[0], it->bytes[1], it->bytes[2]),
                     (int) (it->sample - b.startSample));
    }
};
} // namespace

MidiClip::MidiClip (AudioTrack& owner, const juce::String& n, ClipPosition p)
    : Clip (owner, n, p)
{
    sequence.onChange = [this] { changed(); };
}

std::shared_ptr<ClipPlayback> MidiClip::createPlayback (const ClipCompileContext& ctx)
{
    auto pb = std::make_shared<MidiClipPlayback>();
    const auto& tempo = ctx.tempo;
    const double sr = ctx.sampleRate;
    // The beat on the timeline where the sequence's beat 0 falls. With start 10 s and offset 2 s
    // that is the beat at 8 s, and notes before the offset land ahead of clipStart.
    const double originBeat = tempo.toBeats (position.time.start - position.offset);
    const auto clipStart = timeToSample (position.time.start, sr);
    const auto clipEnd = timeToSample (position.time.end, sr);
    const auto ch = juce::jlimit (1, 16, sequence.midiChannel);

    pb->events.reserve ((size_t) sequence.getNumNotes() * 2);
    for (auto& n : sequence.getNotes())
    {
        const auto on = timeToSample (tempo.toTime (originBeat + n.startBeat), sr);
        auto off = timeToSample (tempo.toTime (originBeat + n.getEndBeat()), sr);
        // A note that starts before the clip's start is left out whole, even when it would still
        // sound there.
        if (on < clipStart || on >= clipEnd)
            continue;
        // A note lasts at least one sample and ends by the clip's end, so none is left hanging. As
        // on is below clipEnd, the cut cannot undo the minimum: on and off both at 1000 give an
        // off at 1001.
        off = juce::jmin (juce::jmax (off, on + 1), clipEnd);
        // The low four bits of the status byte hold the channel counted from 0: channel 10 gives
        // 0x99 for on and 0x89 for off.
        MidiClipPlayback::Event a { on, { (juce::uint8) (0x90 | (ch - 1)), (juce::uint8) n.noteNumber, (juce::uint8) n.velocity }, 1 };
        MidiClipPlayback::Event b { off, { (juce::uint8) (0x80 | (ch - 1)), (juce::uint8) n.noteNumber, 0 }, 0 };
        pb->events.push_back (a);
        pb->events.push_back (b);
    }
    // With a repeated note whose end meets the next start, the off has to come first, or it would
    // silence the new note.
    std::stable_sort (pb->events.begin(), pb->events.end(), [] (const auto& x, const auto& y)
    {
        return x.sample != y.sample ? x.sample < y.sample : x.order < y.order;
    });
    return pb;
}

} // namespace engine
