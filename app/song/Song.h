#pragma once
// The song as plain value records. Every record has public fields, value
// semantics and no behaviour beyond the four bar/beat conversions on Song;
// reading, writing, comparing and editing are free functions elsewhere.
//
// Positions and lengths are quarter-note beats. Bars are 0-based and may be
// fractional, except chord bars, which count from 1.

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace veskdaw
{

// Parameter values by name, kept in code-point order of the names.
using ParamMap = std::map<juce::String, float>;

struct SongTempoPoint
{
    double bar = 0.0;
    double bpm = 120.0;
    double curve = 1.0; // 1 is the value the file leaves out
};

struct SongChord
{
    double bar = 1.0;   // 1-based
    int root = 0;       // pitch class, C = 0
    int pcMask = 0;     // bit n set when pitch class n sounds
    juce::String symbol;
};

struct SongModulator
{
    juce::String kind { "lfo" }; // "lfo" or "follower"
    juce::String target;          // "tracks.<name>.<param>"
    juce::String source;          // followed track for a follower
    juce::String sync;
    double rateHz = 1.0;
    double depth = 0.5;
    double phase = 0.0;
    double shape = 0.0;
    double attackMs = 10.0;
    double releaseMs = 150.0;
    bool bipolar = true;
};

struct SongMeterPoint
{
    double bar = 0.0; // at least 0
    int num = 4;      // 1..32
    int den = 4;      // 1, 2, 4, 8 or 16
};

struct SongSection
{
    juce::String name;
    double startBar = 0.0;
};

struct SongMidiMap
{
    int cc = -1; // -1 when unset
    juce::String track;
    juce::String param;
};

struct SongFx
{
    juce::String id;
    juce::String type { "faustfx" };
    juce::String preset;
    bool bypass = false;
    ParamMap params;
};

struct SongBus
{
    juce::String id;
    double gainDb = 0.0;
    std::vector<SongFx> fx;
};

struct SongAutoPoint
{
    double beat = 0.0;
    double v = 0.0;
    double curve = 0.0; // 0 is the value the file leaves out
};

struct SongAuto
{
    juce::String target;
    std::vector<SongAutoPoint> points; // sorted by beat
};

struct SongSource
{
    juce::String kind { "faust" }; // "faust", "sample", "vst3", "spectral" or "audio"
    juce::String id;
    juce::String preset;
    ParamMap params;
};

struct SongSend
{
    juce::String bus;
    double gainDb = 0.0;
};

struct SongNote
{
    double start = 0.0;
    double len = 0.25;
    int pitch = 60;
    double vel = 0.8;
    double chance = 1.0; // probability that the note sounds
};

struct SongAudioClip
{
    juce::String file;
    double startBeat = 0.0;
    double lengthBeats = 0.0;
    double offsetSec = 0.0;
    double gainDb = 0.0;
    double sourceBpm = 0.0;
    juce::String stretch;
    double fadeInBeats = 0.0;
    double fadeOutBeats = 0.0;
    juce::String fadeCurve;
    bool crossfade = true;
    juce::var tuning;
};

struct SongSlot
{
    bool present = false;
    juce::String name;
    double lengthBeats = 16.0;
    std::vector<SongNote> notes;
    juce::String audioFile;
    double offsetSec = 0.0;
    double sourceBpm = 0.0;
    juce::String stretch;
    juce::String follow; // "next", "any", "stop" or empty (loop)
    double followChance = 1.0;
};

struct SongGroove
{
    juce::String name;
    double amount = 0.0;
};

struct SongSwing
{
    juce::String grid { "16th" };
    double amount = 0.5; // 0.5 is straight
};

struct SongTrack
{
    juce::String name;
    SongSource source;
    double gainDb = 0.0;
    double pan = 0.0;
    bool muted = false;
    bool locked = false;
    juce::String color; // "#rrggbb" or empty
    std::vector<SongFx> fx;
    std::vector<SongSend> sends;
    std::vector<SongAuto> automation;
    std::vector<SongNote> notes;
    std::vector<SongAudioClip> audioClips;
    std::vector<SongSlot> slots;
    SongGroove groove;
    juce::var extras; // track keys the model does not know
};

struct Song
{
    int version = 1;
    double bpm = 120.0;
    double lengthBars = 4.0;
    double masterGainDb = 0.0;
    juce::String key;
    SongSwing swing;
    std::vector<SongTempoPoint> tempoMap;
    std::vector<SongChord> chords;
    std::vector<SongModulator> modulators;
    std::vector<SongMeterPoint> meterMap; // sorted by bar
    std::vector<SongSection> sections;
    std::vector<SongMidiMap> midiMap;
    std::vector<SongFx> master;
    std::vector<SongBus> buses;
    std::vector<SongAuto> automation;
    juce::var provenance;
    juce::var loop;   // the file's "_loop"
    juce::var extras; // top-level keys the model does not know
    juce::StringArray scenes;
    std::vector<SongTrack> tracks;

    // Quarter-note beat at which a (fractional, 0-based) bar starts.
    double barStartBeat (double bar) const;
    // Song length in beats: the start of bar lengthBars.
    double totalBeats() const;
    // Fractional 0-based bar at a beat; the inverse of barStartBeat.
    double barAtBeat (double beat) const;
    // Length in engine beats (beats of the meter's denominator) of a span
    // of len quarter-note beats that starts at beat start.
    double engineBeatLen (double start, double len) const;
};

} // namespace veskdaw

// Identity text of a note: start*1000, pitch, len*1000, vel*100, rounded,
// joined by ":". Chance is not part of it.
juce::String noteKey (const veskdaw::SongNote& note);
