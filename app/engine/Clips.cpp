/*
 * Turns a song track's notes into one MIDI clip on an engine track. Each note in turn passes the
 * chance test, may be moved to another pitch by the kit layers, is swung, and is then converted
 * from song beats to engine beats before the whole list is sorted and stored. No random source or
 * lasting counter is involved, so the same song data gives the same clip again. Audio clips and
 * launcher slots place nothing; for audio clips the caller gets a line of text instead.
 */
#include "Clips.h"

#include "EditBuilder.h"
#include "PayloadPaths.h"

#include <cmath>

namespace veskdaw
{

// The draw is a hash of pitch, list index and start time, so a note keeps its fate from one build
// to the next. Moving it in time or within the list draws again.
bool chanceKeepsNote (const SongNote& note, int index)
{
    if (note.chance >= 0.999)
        return true;
    if (note.chance <= 0.001)
        return false;
    const auto t = (juce::uint32) (juce::int64) (note.start * 480.0);
    juce::uint32 h = ((juce::uint32) note.pitch * 0x9E3779B1u) ^ ((juce::uint32) index * 0x85EBCA77u) ^ (t * 0x9E37u);
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    // Only 24 bits are kept, so r / 16777216 lies in [0, 1). A chance of 0.5 keeps the note when r
    // is below 8388608.
    const juce::uint32 r = (h ^ (h >> 15)) & 0xFFFFFFu;
    return note.chance > (double) r / 16777216.0;
}

// Delays notes on odd grid steps only. With an 8th grid and amount 0.6, a note at 0.5 is step 1
// and moves to 0.5 + 0.1 * 2 * 0.5 = 0.6, while one at 1.0 is step 2 and stays.
double swungStart (const Song& song, double s)
{
    if (! (song.swing.amount > 0.5))
        return s;
    const double g = song.swing.grid == "8th" ? 0.5 : 0.25;
    const double k = std::round (s / g);
    if (std::abs (s - k * g) <= 1e-6 && std::fmod (std::abs (k), 2.0) == 1.0)
        return s + (song.swing.amount - 0.5) * 2.0 * g;
    return s;
}

// The floor is 1 because MIDI reads a note-on with velocity 0 as a note-off.
int noteVelocity (double vel)
{
    return juce::jlimit (1, 127, (int) std::round (vel * 127.0));
}

// Takes the first layer whose velHi reaches vel, so layers must be in rising velHi order and hold
// at least one note each. A velocity above them all uses the last layer.
int kitNoteFor (const KitLayerMap& layers, std::map<int, int>& roundRobin, int pitch, double vel)
{
    auto it = layers.find (pitch);
    if (it == layers.end() || it->second.empty())
        return pitch;
    const KitLayer* layer = &it->second.back();
    for (auto& l : it->second)
        if (l.velHi >= vel)
        {
            layer = &l;
            break;
        }
    // The counter belongs to the pitch, not the layer, so a change of layer carries the count on.
    // Three notes are taken as 0, 1, 2, 0.
    const int c = roundRobin[pitch]++;
    return layer->notes[(size_t) (c % (int) layer->notes.size())];
}

void writeNotesToClip (engine::MidiClip& clip, const Song& song, const std::vector<SongNote>& notes,
                       const KitLayerMap* kitLayers)
{
    std::vector<engine::MidiList::Note> out;
    out.reserve (notes.size());
    std::map<int, int> roundRobin;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];
        if (! chanceKeepsNote (n, (int) i))
            continue;
        int p = n.pitch;
        if (kitLayers != nullptr)
            p = kitNoteFor (*kitLayers, roundRobin, p, n.vel);
        const double s = swungStart (song, n.start);
        const double pos = engineBeatOf (song, s);
        engine::MidiList::Note note;
        note.noteNumber = juce::jlimit (0, 127, p);
        note.startBeat = pos;
        // The end is converted separately and the start subtracted, so the length stays right
        // where song and engine beats don't run in a fixed ratio.
        note.lengthInBeats = engineBeatOf (song, s + n.len) - pos;
        note.velocity = noteVelocity (n.vel);
        note.colour = 0;
        out.push_back (note);
    }
    // Swing can reorder notes; a stable sort keeps song order among those that start together.
    std::stable_sort (out.begin(), out.end(), [] (auto& a, auto& b) { return a.startBeat < b.startBeat; });
    clip.getSequence().setNotes (std::move (out));
}

engine::MidiClip* addTrackMidiClip (engine::AudioTrack& track, const Song& song, const SongTrack& st,
                                    const KitLayerMap* kitLayers, double endTime)
{
    if (st.notes.empty())
        return nullptr;
    auto* clip = track.insertMIDIClip ({ 0.0, endTime });
    if (clip == nullptr)
        return nullptr;
    writeNotesToClip (*clip, song, st.notes, kitLayers);
    return clip;
}

void addTrackAudioClips (engine::Edit&, engine::AudioTrack&, const Song&, const SongTrack& st,
                         engine::Edit::EditRole, juce::String& errors)
{
    for (auto& c : st.audioClips)
    {
        auto file = resolveSongPath (c.file);
        if (! file.existsAsFile())
        {
            errors << st.name << ": missing audio file " << c.file << "\n";
            continue;
        }
        // The engine places no audio clips yet: say so rather than play silence.
        errors << st.name << ": audio clip not placed (no wave clips in this engine) " << c.file << "\n";
    }
}

void addTrackSlots (engine::Edit&, engine::AudioTrack&, const Song&, const SongTrack&)
{
    // The engine's tracks have no launcher slots yet, so every slot index is
    // beyond them and is left out silently.
}

} // namespace veskdaw
