#pragma once
// The score's engraving model: staves of measures whose voices hold notes,
// chords and rests already spelled into written values with ties, beams,
// stems, accidentals and articulations, plus the marks of the whole score.
// Plain value types with public fields; buildModel makes one from a song and
// the page lays it out and paints it. Nothing here knows a window.
//
// Units: times are quarter-note beats, absolute (from the song start) or
// measure-relative; a staff position counts diatonic steps, 0 the bottom line
// and 8 the top line of the five-line staff; velocities are 0..1.

#include "song/Song.h"

#include <array>
#include <map>
#include <set>
#include <vector>

namespace score
{

enum Clef { clefTreble = 0, clefBass = 1, clefPercussion = 2 };
enum HeadKind { headNormal = 0, headCross = 1, headCircledCross = 2 };
enum MarkBits { markStaccato = 1, markAccent = 2 };

// Head::accidental when nothing is printed (0 prints a natural sign).
constexpr int noAccidental = -9;

// How the score addresses a song note: track index and index in its notes.
struct SrcRef
{
    int track = -1;
    int note = -1;

    // "<track>:<note>"
    juce::String id() const { return juce::String (track) + ":" + juce::String (note); }

    bool operator== (const SrcRef& o) const { return track == o.track && note == o.note; }
    bool operator!= (const SrcRef& o) const { return ! (*this == o); }
    bool operator< (const SrcRef& o) const { return track != o.track ? track < o.track : note < o.note; }
};

struct KeySig
{
    int fifths = 0;      // -7..7: sharps, or flats when negative
    bool minor = false;
    int tonic = 0;       // letter step of the tonic, 0 C .. 6 B
    juce::String text;   // the song's key text, trimmed
};

// A written value: type 1 whole .. 32 thirty-second, 0 or 1 dot, and
// whether it is written as a triplet value.
struct NoteVal
{
    int type = 4;
    int dots = 0;
    bool triplet = false;
};

struct Head
{
    int pos = 0;                    // staff position
    int alter = 0;                  // spelled alteration -2..2 (0 on drum heads)
    int accidental = noAccidental;  // accidental to print, -2..2, or none
    int kind = headNormal;
    bool displaced = false;         // drawn on the other side of the stem
    bool added = false;             // a note the pending take adds
    float vel = 0.0f;
    SrcRef src;
};

struct Element
{
    double start = 0.0;  // measure-relative
    double dur = 0.0;    // length of this glyph
    bool rest = false;
    NoteVal val;
    bool tieToNext = false;
    bool tieFromPrev = false;
    int voice = 0;
    bool stemUp = true;
    int beam = -1;       // index in the measure's beams, or -1
    int marks = 0;       // MarkBits
    std::vector<Head> heads; // ascending by pos; empty for a rest
    bool fullMeasure = false; // whole-measure rest of voice 0
};

struct Measure
{
    struct Beam
    {
        int voice = 0;
        std::vector<int> elements; // indices into that voice, in time order
    };

    // A run of tuplet values that together fill whole beats (three triplet
    // eighths, three quarter-note triplets over two beats, a sextuplet), as
    // indices into one voice. Written with its number, and with a bracket
    // unless one beam joins exactly these elements.
    struct Tuplet
    {
        int voice = 0;
        int first = 0, last = 0;
        int number = 3;
        bool bracket = true;
    };

    double start = 0.0;  // absolute beat
    double length = 4.0; // 4 * num / den
    int num = 4;
    int den = 4;
    bool showMeter = false;
    std::vector<double> groups; // beat-group lengths of the meter
    std::array<std::vector<Element>, 2> voices;
    std::vector<Beam> beams;
    std::vector<Tuplet> tuplets;
    std::vector<double> onsets; // distinct element starts, ascending; {0} when empty
};

// A note of the shown song that the pending take would remove.
struct GhostStrike
{
    int measure = 0;
    double offset = 0.0; // measure-relative
    int pos = 0;
};

struct Staff
{
    struct Dyn
    {
        double beat = 0.0; // absolute
        int level = 0;     // 0 pp, 1 p, 2 mp, 3 mf, 4 f, 5 ff
    };

    struct Hair
    {
        double start = 0.0;
        double end = 0.0;
        bool crescendo = true;
    };

    juce::String name;
    int track = -1;              // -1 for the merged drum staff
    std::vector<int> tracks;     // tracks feeding a drum staff; empty when `track` alone feeds it
    int clef = clefTreble;
    bool drums = false;
    std::vector<Measure> measures;
    std::vector<GhostStrike> ghostStrikes;
    int lowPos = 0;              // lowest position reached - 2, never above 0
    int highPos = 8;             // highest position reached + 2, never below 8
    std::vector<Dyn> dyns;
    std::vector<Hair> hairs;
};

struct ChordMark { int measure = 0; juce::String symbol; };
struct SectionMark { int measure = 0; juce::String name; };
struct TempoMark { int measure = 0; double bpm = 120.0; };
struct LyricSyl { double beat = 0.0; juce::String text; };

struct Model
{
    std::vector<Staff> staves;
    int measureCount = 0;
    KeySig key;
    std::vector<ChordMark> chords;
    std::vector<SectionMark> sections;
    std::vector<TempoMark> tempos;   // the first is at measure 0
    std::vector<LyricSyl> lyrics;
    int lyricStaff = -1;
    bool swing = false;
    double grid = 0.25;
};

// Note keys (ghostNoteKey) of the stand song's notes that a take adds, by track.
using GhostAddedMap = std::map<int, std::set<juce::String>>;
// Notes of the shown song that a take removes, by track.
using GhostRemovedMap = std::map<int, std::vector<veskdaw::SongNote>>;

struct Options
{
    double grid = 0.0;        // display grid in beats; 0 or below = automatic
    bool mergeDrums = false;  // all drum tracks on one "DRUMS" staff
    const veskdaw::Song* stand = nullptr;          // a pending take shown instead of the song's notes
    const GhostAddedMap* ghostAdded = nullptr;
    const GhostRemovedMap* ghostRemoved = nullptr;
};

// The engraving of a song. The shown song gives the key, swing, length and
// first tempo; the notes, meters, chords, sections, tempo map and lyrics come
// from options.stand when set, else from the song. Never fails.
Model buildModel (const veskdaw::Song& song, const Options& options);

} // namespace score
