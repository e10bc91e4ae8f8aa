/*
 * Turns an engraved score model into a tree of JSON values and prints it for a song file.
 * scoreJson parses the song, builds the model from it and hands both to scoreToVar, which walks
 * staves, measures, voices and elements and leaves the innermost levels to elementVar and headVar.
 * The song travels along because heads refer to its notes by index and chords take their beat from
 * it, so model and song must belong together. Nothing is kept between calls.
 */
#include "TqScore.h"

#include <score/Model.h>
#include <song/SongFile.h>

#include <cmath>

namespace tq
{
namespace
{
// The % operator keeps the sign of a, so a second step lifts the result into 0..m-1 for positive
// m: floorMod (-3, 7) gives 4.
int floorMod (int a, int m) { return ((a % m) + m) % m; }
// Taking the remainder off first makes the division exact, so it rounds down rather than toward
// zero: floorDiv (-3, 7) is (-3 - 4) / 7 = -1.
int floorDiv (int a, int m) { return (a - floorMod (a, m)) / m; }

// JSON has no form for NaN or infinity, so such values are written as 0.
juce::var num (double v) { return std::isfinite (v) ? juce::var (v) : juce::var (0.0); }

juce::var headVar (const score::Head& h, const score::Staff& staff, const veskdaw::Song& song)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("pos", h.pos);
    o->setProperty ("kind", h.kind);
    o->setProperty ("track", h.src.track);
    o->setProperty ("note", h.src.note);
    if (h.accidental != score::noAccidental)
        o->setProperty ("accidental", h.accidental);
    // the written letter and octave of the head (staff positions count
    // diatonic steps from the clef's bottom line)
    const int w = h.pos + (staff.clef == score::clefBass ? 18 : 30);
    o->setProperty ("step", floorMod (w, 7));
    o->setProperty ("octave", floorDiv (w, 7));
    o->setProperty ("alter", h.alter);
    // Stays -1 when the head's track or note index finds nothing in the song; the velocity then
    // remains the head's own.
    int pitch = -1;
    double vel = h.vel;
    if (h.src.track >= 0 && h.src.track < (int) song.tracks.size())
    {
        const auto& notes = song.tracks[(size_t) h.src.track].notes;
        if (h.src.note >= 0 && h.src.note < (int) notes.size())
        {
            pitch = notes[(size_t) h.src.note].pitch;
            vel = notes[(size_t) h.src.note].vel;
        }
    }
    o->setProperty ("pitch", pitch);
    o->setProperty ("vel", num (vel));
    return juce::var (o);
}

// The staff is passed through only because headVar needs its clef to spell the heads.
juce::var elementVar (const score::Element& e, const score::Staff& staff, const veskdaw::Song& song)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("start", num (e.start));
    o->setProperty ("dur", num (e.dur));
    o->setProperty ("rest", e.rest);
    o->setProperty ("type", e.val.type);
    o->setProperty ("dots", e.val.dots);
    o->setProperty ("triplet", e.val.triplet);
    o->setProperty ("tieToNext", e.tieToNext);
    o->setProperty ("tieFromPrev", e.tieFromPrev);
    o->setProperty ("stemUp", e.stemUp);
    o->setProperty ("marks", e.marks);
    o->setProperty ("fullMeasure", e.fullMeasure);
    juce::Array<juce::var> heads;
    for (const auto& h : e.heads)
        heads.add (headVar (h, staff, song));
    o->setProperty ("heads", heads);
    return juce::var (o);
}
} // namespace

juce::var scoreToVar (const score::Model& model, const veskdaw::Song& song)
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("measureCount", model.measureCount);

    auto* key = new juce::DynamicObject();
    key->setProperty ("fifths", model.key.fifths);
    key->setProperty ("minor", model.key.minor);
    key->setProperty ("text", model.key.text);
    root->setProperty ("key", juce::var (key));

    juce::Array<juce::var> grid;
    juce::Array<juce::var> staves;
    for (const auto& staff : model.staves)
    {
        auto* s = new juce::DynamicObject();
        s->setProperty ("name", staff.name);
        s->setProperty ("track", staff.track);
        juce::Array<juce::var> tracks;
        for (int t : staff.tracks)
            tracks.add (t);
        s->setProperty ("tracks", tracks);
        s->setProperty ("clef", staff.clef == score::clefBass ? "bass" : staff.clef == score::clefPercussion ? "percussion" : "treble");
        s->setProperty ("drums", staff.drums);

        juce::Array<juce::var> measures;
        for (const auto& m : staff.measures)
        {
            juce::Array<juce::var> voices;
            for (const auto& voice : m.voices)
            {
                juce::Array<juce::var> elements;
                for (const auto& e : voice)
                    elements.add (elementVar (e, staff, song));
                // Added even when empty, so a voice keeps its index within the measure.
                voices.add (elements);
            }
            measures.add (voices);
            // Fills the shared measure grid from the first staff only; the staves' own measures
            // hold just voices, so start, length and meter are found here under the same index.
            // Without staves the grid stays empty.
            if (grid.size() < (int) staff.measures.size() && &staff == &model.staves.front())
            {
                auto* g = new juce::DynamicObject();
                g->setProperty ("start", num (m.start));
                g->setProperty ("length", num (m.length));
                g->setProperty ("num", m.num);
                g->setProperty ("den", m.den);
                grid.add (juce::var (g));
            }
        }
        s->setProperty ("measures", measures);

        juce::Array<juce::var> dyns;
        for (const auto& d : staff.dyns)
        {
            auto* o = new juce::DynamicObject();
            o->setProperty ("beat", num (d.beat));
            o->setProperty ("level", d.level);
            dyns.add (juce::var (o));
        }
        s->setProperty ("dynamics", dyns);
        staves.add (juce::var (s));
    }
    root->setProperty ("measures", grid);
    root->setProperty ("staves", staves);

    juce::Array<juce::var> tempos;
    for (const auto& t : model.tempos)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("measure", t.measure);
        o->setProperty ("bpm", num (t.bpm));
        tempos.add (juce::var (o));
    }
    root->setProperty ("tempos", tempos);

    // The model's chords come from the song's, in order; each also carries
    // the beat where its bar position falls, so that a chord inside a
    // measure is written at its place there.
    juce::Array<juce::var> chords;
    // Cursor into the song's chords; it only moves forward, so repeated symbols pair up in order.
    size_t songChord = 0;
    for (const auto& c : model.chords)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("measure", c.measure);
        o->setProperty ("symbol", c.symbol);
        // Chords without a symbol are passed over: with song symbols "C", "", "G" and model chords
        // "C", "G", the second model chord pairs with the third song chord.
        while (songChord < song.chords.size() && song.chords[songChord].symbol.isEmpty())
            ++songChord;
        // Bars count from 1 and may be fractional, so bar 2.5 asks for the beat at 1.5 bars from
        // the start. Without a match the chord goes out with no "beat" and the cursor stays put.
        if (songChord < song.chords.size() && song.chords[songChord].symbol == c.symbol)
            o->setProperty ("beat", num (song.barStartBeat (song.chords[songChord++].bar - 1.0)));
        chords.add (juce::var (o));
    }
    root->setProperty ("chords", chords);

    juce::Array<juce::var> lyrics;
    for (const auto& l : model.lyrics)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("beat", num (l.beat));
        o->setProperty ("text", l.text);
        lyrics.add (juce::var (o));
    }
    root->setProperty ("lyrics", lyrics);
    root->setProperty ("lyricStaff", model.lyricStaff);
    return juce::var (root);
}

int scoreJson (const juce::File& songFile, const std::function<void (const juce::String&)>& out,
               const std::function<void (const juce::String&)>& err)
{
    veskdaw::Song song;
    if (! veskdaw::parseSong (songFile, song))
    {
        const auto why = veskdaw::songFileProblem (songFile);
        err ("cannot read " + songFile.getFileName() + (why.isNotEmpty() ? ": " + why : juce::String()));
        return 2;
    }

    score::Options options;
    options.mergeDrums = true;
    const auto model = score::buildModel (song, options);
    // The true flag puts the whole JSON on one line, so `out` is called just once.
    out (juce::JSON::toString (scoreToVar (model, song), true));
    return 0;
}

} // namespace tq
