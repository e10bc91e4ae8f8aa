// The builder's passes: duration fill, rests, accidentals, displaced heads,
// beams, stems, onsets, extent, accents, dynamics, ghosts and the marks of
// the whole score.

#include "ScoreTestUtil.h"
#include "score/Spelling.h"

#include <gtest/gtest.h>

using namespace score;
using namespace scoretest;

namespace
{
struct Glyph { double start; int type; int dots; bool rest; };

void expectGlyphs (const std::vector<Element>& voice, std::initializer_list<Glyph> want, const char* what)
{
    ASSERT_EQ (voice.size(), want.size()) << what;
    size_t i = 0;
    for (const auto& w : want)
    {
        EXPECT_NEAR (voice[i].start, w.start, 1e-9) << what << " #" << i;
        EXPECT_EQ (voice[i].val.type, w.type) << what << " #" << i;
        EXPECT_EQ (voice[i].val.dots, w.dots) << what << " #" << i;
        EXPECT_EQ (voice[i].rest, w.rest) << what << " #" << i;
        ++i;
    }
}
} // namespace

TEST (ScorePasses, RestsAndDurationFill)
{
    // A quarter at 0: a quarter rest at 1 and a half rest at 2.
    expectGlyphs (piano ({ { 0, 1, 60 } }).staves[0].measures[0].voices[0],
                  { { 0, 4, 0, false }, { 1, 4, 0, true }, { 2, 2, 0, true } }, "quarter");

    // A 0.2-beat note on a sixteenth: a staccato quarter.
    {
        const auto v = piano ({ { 0, 0.2, 60 } }).staves[0].measures[0].voices[0];
        expectGlyphs (v, { { 0, 4, 0, false }, { 1, 4, 0, true }, { 2, 2, 0, true } }, "short");
        EXPECT_EQ (v[0].marks & markStaccato, markStaccato);
        EXPECT_DOUBLE_EQ (v[0].dur, 1.0);
    }
    // 0.75 beats alone in the beat: lengthened to a quarter, no staccato.
    {
        const auto v = piano ({ { 0, 0.75, 60 } }).staves[0].measures[0].voices[0];
        EXPECT_EQ (v[0].val.type, 4);
        EXPECT_EQ (v[0].marks, 0);
    }
    // Between 50 % and 72 % of the room: the note stays and a rest follows.
    expectGlyphs (piano ({ { 0, 0.6, 60 } }).staves[0].measures[0].voices[0],
                  { { 0, 8, 0, false }, { 0.5, 8, 0, true }, { 1, 4, 0, true }, { 2, 2, 0, true } }, "middle");
    // The room ends at the next note: a long note fills it, a sixteenth in
    // an eighth's room stays with a rest after it.
    expectGlyphs (piano ({ { 0, 0.37, 60 }, { 0.5, 0.5, 62 } }).staves[0].measures[0].voices[0],
                  { { 0, 8, 0, false }, { 0.5, 8, 0, false }, { 1, 4, 0, true }, { 2, 2, 0, true } }, "next");
    expectGlyphs (piano ({ { 0, 0.25, 60 }, { 0.5, 0.5, 62 } }).staves[0].measures[0].voices[0],
                  { { 0, 16, 0, false }, { 0.25, 16, 0, true }, { 0.5, 8, 0, false }, { 1, 4, 0, true }, { 2, 2, 0, true } },
                  "half of the room");
    // Tied notes are never lengthened.
    {
        const auto v = notesOf (piano ({ { 3.5, 0.75, 60 } }).staves[0].measures[1]);
        ASSERT_EQ (v.size(), 1u);
        EXPECT_EQ (v[0].val.type, 16);
    }
    // An empty measure: one whole-measure rest, whatever the meter.
    {
        const auto m = piano ({ { 0, 1, 60 } });
        const auto& v = m.staves[0].measures[2].voices[0];
        ASSERT_EQ (v.size(), 1u);
        EXPECT_TRUE (v[0].fullMeasure);
        EXPECT_EQ (v[0].val.type, 1);
        EXPECT_DOUBLE_EQ (v[0].dur, 4);
        EXPECT_TRUE (m.staves[0].measures[2].voices[1].empty());
    }
}

TEST (ScorePasses, VoiceOneRestsOnlyBetweenItsNotes)
{
    const auto m = piano ({ { 0, 4, 72 }, { 1, 0.5, 60 }, { 2.5, 0.5, 62 } });
    const auto& v1 = m.staves[0].measures[0].voices[1];
    expectGlyphs (v1, { { 1, 8, 0, false }, { 1.5, 8, 0, true }, { 2, 8, 0, true }, { 2.5, 8, 0, false } }, "v1");
}

TEST (ScorePasses, AccidentalsHoldForTheLineUntilTheBarLine)
{
    // C major: F#4, F#4, F4, F#5, then F#4 again in the next measure.
    const auto m = piano ({ { 0, 1, 66 }, { 1, 1, 66 }, { 2, 0.5, 65 }, { 2.5, 0.5, 78 }, { 3, 1, 66 }, { 4, 1, 66 } });
    const auto a = notesOf (m.staves[0].measures[0]);
    const auto b = notesOf (m.staves[0].measures[1]);
    ASSERT_EQ (a.size(), 5u);
    const int want[] = { 1, noAccidental, 0, 1, 1 };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (a[i].heads[0].accidental, want[i]) << i;
    ASSERT_EQ (b.size(), 1u);
    EXPECT_EQ (b[0].heads[0].accidental, 1);

    // In D major F# is in the key; F natural needs a sign, then holds.
    const auto d = piano ({ { 0, 1, 66 }, { 1, 1, 65 }, { 2, 1, 65 }, { 3, 1, 66 } }, 0.25, "D");
    const auto dn = notesOf (d.staves[0].measures[0]);
    const int wantD[] = { noAccidental, 0, noAccidental, 1 };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (dn[i].heads[0].accidental, wantD[i]) << i;

    // A tied continuation prints nothing but sets the line for what follows.
    const auto t = piano ({ { 3, 2, 66 }, { 5, 1, 66 }, { 6, 1, 65 } });
    const auto tn = notesOf (t.staves[0].measures[1]);
    ASSERT_EQ (tn.size(), 3u);
    EXPECT_EQ (tn[0].heads[0].accidental, noAccidental);
    EXPECT_EQ (tn[1].heads[0].accidental, noAccidental);
    EXPECT_EQ (tn[2].heads[0].accidental, 0);
}

TEST (ScorePasses, DisplacedHeadsAlternateInSeconds)
{
    struct Case { std::initializer_list<N> notes; std::vector<bool> displaced; };
    const Case cases[] = {
        { { { 0, 1, 60 }, { 0, 1, 62 } }, { false, true } },
        { { { 0, 1, 60 }, { 0, 1, 62 }, { 0, 1, 64 } }, { false, true, false } },
        { { { 0, 1, 60 }, { 0, 1, 62 }, { 0, 1, 64 }, { 0, 1, 65 } }, { false, true, false, true } },
        { { { 0, 1, 60 }, { 0, 1, 64 } }, { false, false } },
    };
    for (const auto& c : cases)
    {
        const auto v = notesOf (piano (c.notes).staves[0].measures[0]);
        ASSERT_EQ (v[0].heads.size(), c.displaced.size());
        for (size_t i = 0; i < c.displaced.size(); ++i)
            EXPECT_EQ (v[0].heads[i].displaced, c.displaced[i]) << i;
    }
    // A unison spelled the same way keeps one head.
    EXPECT_EQ (notesOf (piano ({ { 0, 1, 60 }, { 0, 1, 60 } }).staves[0].measures[0])[0].heads.size(), 1u);
}

TEST (ScorePasses, Beams)
{
    auto beamSizes = [] (const Measure& m)
    {
        std::vector<size_t> sizes;
        for (const auto& b : m.beams)
            sizes.push_back (b.elements.size());
        return sizes;
    };
    auto eighths = [] (double from, int count)
    {
        veskdaw::SongTrack t = track ("Piano", {});
        for (int i = 0; i < count; ++i)
            t.notes.push_back ({ from + 0.5 * i, 0.5, 72, 0.8, 1 });
        return t;
    };

    Options o;
    o.grid = 0.25;
    // Eight eighths in 4/4: one beam per half-bar.
    EXPECT_EQ (beamSizes (buildModel (song ({ eighths (0, 8) }), o).staves[0].measures[0]),
               (std::vector<size_t> { 4, 4 }));
    // Sixteenths are beamed by beat.
    {
        auto t = track ("Piano", {});
        for (int i = 0; i < 8; ++i)
            t.notes.push_back ({ 0.25 * i, 0.25, 72, 0.8, 1 });
        EXPECT_EQ (beamSizes (buildModel (song ({ t }), o).staves[0].measures[0]), (std::vector<size_t> { 4, 4 }));
    }
    // A rest breaks the run; a lone eighth gets no beam.
    EXPECT_EQ (beamSizes (piano ({ { 0, 0.5, 72 }, { 0.5, 0.5, 72 }, { 1.5, 0.5, 72 }, { 2, 0.5, 72 }, { 2.5, 0.5, 72 } })
                              .staves[0].measures[0]),
               (std::vector<size_t> { 2, 2 }));
    // 6/8: one beam per dotted-quarter group.
    {
        auto s = song ({ eighths (0, 6) });
        s.meterMap = { { 0, 6, 8 } };
        const auto m = buildModel (s, o);
        const auto& meas = m.staves[0].measures[0];
        EXPECT_EQ (beamSizes (meas), (std::vector<size_t> { 3, 3 }));
        // Beam and element indices agree.
        for (size_t b = 0; b < meas.beams.size(); ++b)
            for (int e : meas.beams[b].elements)
                EXPECT_EQ (meas.voices[0][(size_t) e].beam, (int) b);
    }
    // A beam's stems follow the majority: two high notes and one low.
    {
        const auto m = piano ({ { 0, 0.5, 84 }, { 0.5, 0.5, 83 }, { 2, 0.5, 60 } });
        const auto& meas = m.staves[0].measures[0];
        ASSERT_EQ (meas.beams.size(), 1u);
        EXPECT_FALSE (meas.voices[0][0].stemUp);
        EXPECT_FALSE (meas.voices[0][1].stemUp);
        EXPECT_TRUE (notesOf (meas)[2].stemUp);
    }
}

TEST (ScorePasses, StemsByTheFarthestHead)
{
    struct Case { std::initializer_list<N> notes; bool up; };
    const Case cases[] = {
        { { { 0, 1, 64 } }, true },                 // bottom line
        { { { 0, 1, 71 } }, false },                // middle line
        { { { 0, 1, 77 } }, false },
        { { { 0, 1, 64 }, { 0, 1, 77 } }, true },   // equally far: the lower decides
        { { { 0, 1, 69 }, { 0, 1, 84 } }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (notesOf (piano (c.notes).staves[0].measures[0])[0].stemUp, c.up);
}

TEST (ScorePasses, OnsetsAndExtent)
{
    const auto m = piano ({ { 0, 4, 84 }, { 1, 0.5, 52 }, { 2, 1, 64 } });
    const auto& meas = m.staves[0].measures[0];
    EXPECT_EQ (meas.onsets, (std::vector<double> { 0, 1, 1.5, 2 })); // 1.5 is voice 1's rest
    EXPECT_EQ (m.staves[0].measures[1].onsets, std::vector<double> { 0 });
    // 84 is C6 at position 12, 52 is E3 at position -7.
    EXPECT_EQ (m.staves[0].highPos, 14);
    EXPECT_EQ (m.staves[0].lowPos, -9);

    const auto mid = piano ({ { 0, 1, 67 }, { 1, 1, 74 } });
    EXPECT_EQ (mid.staves[0].lowPos, 0);
    EXPECT_EQ (mid.staves[0].highPos, 8);
}

TEST (ScorePasses, DynamicsHairpinsAndAccents)
{
    // p, a crescendo over the four beats, mf at its end.
    {
        const auto m = piano ({ { 0, 1, 60, 0.3 }, { 1, 1, 60, 0.4 }, { 2, 1, 60, 0.5 }, { 3, 1, 60, 0.6 } });
        const auto& st = m.staves[0];
        ASSERT_EQ (st.dyns.size(), 2u);
        EXPECT_EQ (st.dyns[0].beat, 0);
        EXPECT_EQ (st.dyns[0].level, 1);
        EXPECT_NEAR (st.dyns[1].beat, 3.001, 1e-9);
        EXPECT_EQ (st.dyns[1].level, 3);
        ASSERT_EQ (st.hairs.size(), 1u);
        EXPECT_EQ (st.hairs[0].start, 0);
        EXPECT_EQ (st.hairs[0].end, 3);
        EXPECT_TRUE (st.hairs[0].crescendo);
    }
    // A falling line gives a decrescendo.
    {
        const auto m = piano ({ { 0, 1, 60, 0.9 }, { 1, 1, 60, 0.8 }, { 2, 1, 60, 0.7 }, { 3, 1, 60, 0.6 } });
        ASSERT_EQ (m.staves[0].hairs.size(), 1u);
        EXPECT_FALSE (m.staves[0].hairs[0].crescendo);
    }
    // Even velocities: one mark, no hairpins, no accents.
    {
        const auto m = piano ({ { 0, 1, 60, 0.7 }, { 1, 1, 60, 0.7 }, { 2, 1, 60, 0.7 }, { 3, 1, 60, 0.7 } });
        ASSERT_EQ (m.staves[0].dyns.size(), 1u);
        EXPECT_EQ (m.staves[0].dyns[0].level, 3);
        EXPECT_TRUE (m.staves[0].hairs.empty());
        for (const auto& e : notesOf (m.staves[0].measures[0]))
            EXPECT_EQ (e.marks & markAccent, 0);
    }
    // A new phrase after a gap of two beats gets its own level.
    {
        const auto m = piano ({ { 0, 1, 60, 0.2 }, { 1, 1, 60, 0.2 }, { 2, 1, 60, 0.2 },
                                { 6, 1, 60, 0.95 }, { 7, 1, 60, 0.95 } });
        ASSERT_EQ (m.staves[0].dyns.size(), 2u);
        EXPECT_EQ (m.staves[0].dyns[0].level, 0);
        EXPECT_EQ (m.staves[0].dyns[1].beat, 6);
        EXPECT_EQ (m.staves[0].dyns[1].level, 5);
    }
    // Two notes are too few for a dynamic mark.
    EXPECT_TRUE (piano ({ { 0, 1, 60, 0.5 }, { 1, 1, 60, 0.9 } }).staves[0].dyns.empty());
    // The accent: a loud note after six quieter ones.
    {
        const auto m = piano ({ { 0, 0.5, 60, 0.6 }, { 0.5, 0.5, 60, 0.6 }, { 1, 0.5, 60, 0.6 }, { 1.5, 0.5, 60, 0.6 },
                                { 2, 0.5, 60, 0.6 }, { 2.5, 0.5, 60, 0.6 }, { 3, 0.5, 60, 0.9 }, { 3.5, 0.5, 60, 0.6 } });
        const auto v = notesOf (m.staves[0].measures[0]);
        ASSERT_EQ (v.size(), 8u);
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ ((v[i].marks & markAccent) != 0, i == 6) << i;
    }
}

TEST (ScorePasses, ScoreMarks)
{
    auto s = song ({ track ("Lead vocal", { { 0, 1, 67 } }), track ("Piano", { { 0, 1, 60 } }) }, 4);
    s.bpm = 100;
    s.swing.amount = 0.6;
    s.chords = { { 0, 0, 0, "C" }, { 2.5, 0, 0, "F" }, { 9, 0, 0, "G" }, { 2, 0, 0, "" } };
    s.sections = { { "Intro", 0 }, { "Verse", 2.9 }, { "Late", 40 } };
    s.tempoMap = { { 0, 100, 1 }, { 1.5, 120, 1 } };
    s.extras = juce::JSON::parse (R"({"lyrics": [
        {"words": [{"beat": 4, "text": "sing"}, {"beat": 5, "text": 7}]},
        {"beat": 0, "text": "la"}, {"beat": "x", "text": "no"}, {"text": "no beat"},
        {"beat": 1.5, "text": "lo"}]})");

    const auto m = buildModel (s, {});
    ASSERT_EQ (m.chords.size(), 3u);
    EXPECT_EQ (m.chords[0].measure, 0);
    EXPECT_EQ (m.chords[1].measure, 2); // 2.5 rounds away from zero to 3
    EXPECT_EQ (m.chords[2].measure, 3); // held to the last measure
    ASSERT_EQ (m.sections.size(), 3u);
    EXPECT_EQ (m.sections[1].measure, 2);
    EXPECT_EQ (m.sections[2].measure, 3);
    ASSERT_EQ (m.tempos.size(), 2u);
    EXPECT_EQ (m.tempos[0].measure, 0);
    EXPECT_EQ (m.tempos[0].bpm, 100);
    EXPECT_EQ (m.tempos[1].measure, 1);
    EXPECT_EQ (m.tempos[1].bpm, 120);
    EXPECT_TRUE (m.swing);

    ASSERT_EQ (m.lyrics.size(), 4u);
    const char* texts[] = { "la", "lo", "sing", "7" };
    const double beats[] = { 0, 1.5, 4, 5 };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (m.lyrics[i].text, texts[i]);
        EXPECT_EQ (m.lyrics[i].beat, beats[i]);
    }
    EXPECT_EQ (m.lyricStaff, 0);

    s.extras = juce::var();
    EXPECT_EQ (buildModel (s, {}).lyricStaff, -1);
}

TEST (ScorePasses, StandSongAndGhosts)
{
    auto shown = song ({ track ("Piano", { { 0, 1, 60 }, { 1, 1, 62 } }) });
    shown.key = "G";
    auto take = song ({ track ("Piano", { { 0, 1, 60 }, { 2, 1, 64 } }) }, 1);
    take.key = "Eb";
    take.bpm = 90;

    GhostAddedMap added { { 0, { ghostNoteKey (take.tracks[0].notes[1]) } } };
    GhostRemovedMap removed { { 0, { shown.tracks[0].notes[1] } } };
    Options o;
    o.grid = 0.25;
    o.stand = &take;
    o.ghostAdded = &added;
    o.ghostRemoved = &removed;
    const auto m = buildModel (shown, o);

    EXPECT_EQ (m.key.fifths, 1);      // the key and length come from the shown song
    EXPECT_EQ (m.measureCount, 4);
    EXPECT_EQ (m.tempos[0].bpm, 120);
    const auto v = notesOf (m.staves[0].measures[0]);
    ASSERT_EQ (v.size(), 2u);          // the notes come from the take
    EXPECT_FALSE (v[0].heads[0].added);
    EXPECT_TRUE (v[1].heads[0].added);
    EXPECT_EQ (v[1].heads[0].src.note, 1);
    ASSERT_EQ (m.staves[0].ghostStrikes.size(), 1u);
    const auto& g = m.staves[0].ghostStrikes[0];
    EXPECT_EQ (g.measure, 0);
    EXPECT_DOUBLE_EQ (g.offset, 1);
    EXPECT_EQ (g.pos, -1); // D4 on the treble staff

    // A drum ghost sits at its role's place.
    auto drums = song ({ track ("Snare", { { 5, 1, 38 } }) });
    GhostRemovedMap gone { { 0, { drums.tracks[0].notes[0] } } };
    Options d;
    d.ghostRemoved = &gone;
    const auto dm = buildModel (drums, d);
    ASSERT_EQ (dm.staves[0].ghostStrikes.size(), 1u);
    EXPECT_EQ (dm.staves[0].ghostStrikes[0].measure, 1);
    EXPECT_EQ (dm.staves[0].ghostStrikes[0].offset, 1);
    EXPECT_EQ (dm.staves[0].ghostStrikes[0].pos, 5);
}
