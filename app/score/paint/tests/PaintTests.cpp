// The score painters, painted into images: the music font's calibration and
// glyph placement, the palettes, and pixel probes on fixture songs (heads
// inked where the layout puts them, stems to their tips, muted staves
// dimmed, sounding and selected heads, playhead and hairpins, print mode).

#include "commands/look/VeskLookAndFeel.h"
#include "commands/tests/TestEnv.h"
#include "score/BravuraMetrics.h"
#include "score/paint/ScorePainter.h"

#include "score/tests/ScoreTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

#include <initializer_list>

namespace
{
::testing::Environment* const guiEnvironment = ::testing::AddGlobalTestEnvironment (new looktest::LookEnvironment());

using scoretest::N;
using scoretest::track;

// With VESKDAW_SCORE_PNG set to a folder, the painted images are kept there.
void keep (const juce::Image& img, const juce::String& name)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("VESKDAW_SCORE_PNG", {});
    if (dir.isEmpty())
        return;
    juce::File file (juce::File (dir).getChildFile (name + ".png"));
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (img, out);
}

// A page of the given song laid out at the given size and staff space.
struct Page
{
    veskdaw::Song song;
    veskdaw::ScorePainter painter;
    static inline int count = 0;

    explicit Page (veskdaw::Song s, int w = 900, int h = 700, float sp = 8.0f, bool print = false) : song (std::move (s))
    {
        painter.song = &song;
        painter.scale = sp;
        painter.width = w;
        painter.height = h;
        painter.printMode = print;
        rebuild();
    }

    void rebuild()
    {
        score::Options o;
        o.grid = 0.25;
        painter.model = score::buildModel (song, o);
        painter.layout();
    }

    juce::Image paint()
    {
        juce::Image img (juce::Image::ARGB, painter.width, painter.height, true);
        {
            juce::Graphics g (img);
            painter.paintPage (g);
        }
        keep (img, ::testing::UnitTest::GetInstance()->current_test_info()->name() + juce::String ("-") + juce::String (++count));
        return img;
    }

    // Image position of a note head's centre (page y less the scroll).
    juce::Point<int> headCentre (const score::Hit& h) const
    {
        const float sp = painter.scale;
        return { juce::roundToInt (h.box.x + 1.0f + 0.625f * sp), juce::roundToInt (h.box.y + 0.75f * sp - painter.scrollY) };
    }
};

int brightness (juce::Colour c) { return (c.getRed() + c.getGreen() + c.getBlue()) / 3; }

veskdaw::Song pianoSong (std::initializer_list<N> notes, double bars = 4)
{
    veskdaw::Song s;
    s.key = "C";
    s.lengthBars = bars;
    s.tracks.push_back (track ("Piano", notes));
    return s;
}

// The bounding box of every pixel darker than `limit` inside an area.
juce::Rectangle<int> inkBounds (const juce::Image& img, juce::Rectangle<int> area, int limit = 160)
{
    juce::Rectangle<int> out;
    bool any = false;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (img.getPixelAt (x, y).getAlpha() > 128 && brightness (img.getPixelAt (x, y)) < limit)
            {
                const juce::Rectangle<int> px (x, y, 1, 1);
                out = any ? out.getUnion (px) : px;
                any = true;
            }
    return out;
}
} // namespace

TEST (ScorePaintFont, CalibratedToTheMetadata)
{
    ASSERT_NE (veskdaw::ScorePainter::bravura(), nullptr);
    veskdaw::ScorePainter p;

    // Every glyph the painters draw is as wide as the metadata says.
    for (const auto& m : score::bravura::glyphMetrics)
        EXPECT_NEAR (p.measuredGlyphWidth ((juce::juce_wchar) m.code, 10.0f), m.advance * 10.0f, 0.03f * m.advance * 10.0f + 0.1f)
            << m.name;
    EXPECT_NEAR (p.measuredGlyphWidth (0xE0A4, 10.0f), 11.8f, 0.1f);

    // A black head drawn at (40, 50) inks from x 40 over 1.18 sp and half a
    // space above and below its baseline.
    juce::Image img (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (img);
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colours::black);
        p.drawGlyph (g, 0xE0A4, 40.0f, 50.0f, 10.0f);
    }
    const auto ink = inkBounds (img, img.getBounds());
    EXPECT_NEAR (ink.getX(), 40, 1);
    EXPECT_NEAR (ink.getRight(), 52, 1);
    EXPECT_NEAR (ink.getY(), 45, 1);
    EXPECT_NEAR (ink.getBottom(), 55, 1);
}

TEST (ScorePaintFont, FontCacheAndNumbers)
{
    veskdaw::ScorePainter p;
    p.musicFont (5.0f);
    const int after = p.fontRebuilds();
    p.musicFont (5.0005f);
    EXPECT_EQ (p.fontRebuilds(), after);
    p.musicFont (5.002f);
    EXPECT_EQ (p.fontRebuilds(), after + 1);

    struct Case { double v; const char* text; };
    const Case cases[] = { { 0.5, "0.5" }, { 3, "3" }, { -2.25, "-2.25" }, { 120.5, "120.5" }, { 120, "120" }, { 0, "0" } };
    for (const auto& c : cases)
        EXPECT_EQ (veskdaw::ScorePainter::fnum (c.v), c.text) << c.v;
}

TEST (ScorePaintFont, Palettes)
{
    veskdaw::ScorePainter p;
    p.paper = true;
    EXPECT_EQ (p.pal().sheet, juce::Colour (0xfff6f1e6u));
    EXPECT_EQ (p.pal().text, juce::Colour (0xcc26211au));
    p.paper = false;
    EXPECT_EQ (p.pal().sheet, juce::Colour (0xff181a22u));
    EXPECT_EQ (p.pal().lines, juce::Colour (0x66e9e6dau));
    p.printMode = true; // printing is always on paper
    EXPECT_EQ (p.pal().sheet, juce::Colour (0xfff6f1e6u));
}

TEST (ScorePaint, HeadsAreInkedWhereTheLayoutPutsThem)
{
    // Quarters, a chord with a second (one head displaced), ledger notes
    // above and below, accidentals, across two systems.
    std::initializer_list<N> notes = { { 0, 1, 60 }, { 1, 1, 64 }, { 1, 1, 65 }, { 2, 1, 84 }, { 3, 1, 55 },
                                       { 4, 1, 61 }, { 5, 1, 70 }, { 6, 0.5, 72 }, { 6.5, 0.5, 74 },
                                       { 28, 1, 67 }, { 29, 1, 69 } };
    Page page (pianoSong (notes, 8), 500);
    const auto img = page.paint();
    const auto& geo = page.painter.geo;
    ASSERT_GE (geo.systems.size(), 2u);
    ASSERT_EQ (geo.hits.size(), 11u);

    for (const auto& h : geo.hits)
    {
        const auto c = page.headCentre (h);
        EXPECT_LT (brightness (img.getPixelAt (c.x, c.y)), 110) << h.src.id() << " at " << c.toString();
    }
    // The sheet between the staves is bare.
    const auto& s0 = geo.systems[0];
    const auto bare = img.getPixelAt ((int) geo.contentX + 300, (int) (s0.staffY[0] + 4 * 8 + 20));
    EXPECT_GT (brightness (bare), 200);
}

TEST (ScorePaint, StemsReachTheirTips)
{
    // An unbeamed quarter with its stem up and one with it down: ink 3 sp
    // from the head along the stem, none 4 sp away.
    Page page (pianoSong ({ { 0, 1, 64 }, { 2, 1, 79 } }, 1));
    const auto img = page.paint();
    auto& painter = page.painter;
    const auto& geo = painter.geo;
    const float sp = painter.scale;
    const auto& voice = painter.model.staves[0].measures[0].voices[0];
    int checked = 0;
    for (const auto& e : voice)
    {
        if (e.rest)
            continue;
        const float x = geo.meas[0].xs[(size_t) geo.onsetIndex (0, e.start)];
        const int sx = juce::roundToInt (geo.stemX (e, x) - 0.5f);
        const float hy = geo.posY (geo.systems[0].staffY[0], e.heads[0].pos);
        const float dir = e.stemUp ? -1.0f : 1.0f;
        EXPECT_LT (brightness (img.getPixelAt (sx, juce::roundToInt (hy + dir * 3.0f * sp))), 150) << e.stemUp;
        EXPECT_GT (brightness (img.getPixelAt (sx, juce::roundToInt (hy + dir * 4.2f * sp))), 150) << e.stemUp;
        ++checked;
    }
    EXPECT_EQ (checked, 2);
}

TEST (ScorePaint, MutedStavesAreDimmed)
{
    auto song = pianoSong ({ { 0, 1, 72 } }, 2);
    song.tracks.push_back (track ("Cello", { { 0, 1, 72 } }));
    Page page (song);
    page.painter.isMuted = [] (int t) { return t == 1; };
    const auto img = page.paint();
    const auto& geo = page.painter.geo;
    const auto& sys = geo.systems[0];
    const auto sheet = page.painter.pal().sheet;
    // Staff lines in the empty second measure, just after its barline.
    const int x = juce::roundToInt (geo.meas[1].x + 3);
    auto depth = [&] (int staff)
    {
        // The ink summed over the rows round the line, whatever its coverage.
        const int t = (int) sys.staffY[(size_t) staff];
        int ink = 0;
        for (int y = t - 2; y <= t + 2; ++y)
            ink += std::max (0, brightness (sheet) - brightness (img.getPixelAt (x, y)));
        return ink;
    };
    EXPECT_GT (depth (0), 40);
    EXPECT_GT (depth (1), 10);
    EXPECT_GT (depth (0), depth (1) * 3 / 2);
}

TEST (ScorePaint, SoundingSelectedAndPrintedHeads)
{
    auto colourAt = [] (Page& page, const juce::String& id)
    {
        const auto img = page.paint();
        for (const auto& h : page.painter.geo.hits)
            if (h.src.id() == id)
                return img.getPixelAt (page.headCentre (h).x, page.headCentre (h).y);
        return juce::Colours::transparentBlack;
    };
    const std::initializer_list<N> notes = { { 0, 1, 67, 1.0 }, { 1, 1, 67, 1.0 } };

    // The note under the playhead sounds in gold; a selected one is blue
    // even while it sounds.
    Page page (pianoSong (notes, 1));
    page.painter.getPlayhead = [] { return 0.5; };
    page.painter.isPlaying = [] { return true; };
    const auto sounding = colourAt (page, "0:0");
    EXPECT_GT (sounding.getRed(), sounding.getBlue() + 60) << sounding.toDisplayString (true);
    const auto still = colourAt (page, "0:1");
    EXPECT_LT (brightness (still), 90);

    page.painter.selectedKeys["0:0"] = { 0, 0 };
    const auto selected = colourAt (page, "0:0");
    EXPECT_GT (selected.getBlue(), selected.getRed() + 60) << selected.toDisplayString (true);

    // In print no note sounds, but a selected note keeps its colour.
    Page print (pianoSong (notes, 1), 1190, 700, 4.0f, true);
    print.painter.getPlayhead = [] { return 0.5; };
    print.painter.isPlaying = [] { return true; };
    const auto printed = colourAt (print, "0:0");
    EXPECT_LT (brightness (printed), 90);
    print.painter.selectedKeys["0:1"] = { 0, 1 };
    const auto printedSelected = colourAt (print, "0:1");
    EXPECT_GT (printedSelected.getBlue(), printedSelected.getRed() + 60);
}

TEST (ScorePaint, PlayheadOnScreenNeverInPrint)
{
    auto accentColumn = [] (Page& page, double beat)
    {
        const auto img = page.paint();
        const auto& geo = page.painter.geo;
        const int m = geo.measureAtBeat (beat);
        const int x = juce::roundToInt (geo.beatToX (m, beat - geo.measureStart (m)));
        const auto& sys = geo.systems[(size_t) geo.meas[(size_t) m].sys];
        int accent = 0;
        for (int y = (int) sys.staffY.front(); y < (int) sys.staffY.back() + 32; ++y)
        {
            bool any = false;
            for (int dx = -1; dx <= 1; ++dx)
            {
                const auto c = img.getPixelAt (x + dx, y - (int) page.painter.scrollY);
                any = any || c.getBlue() > c.getRed() + 60;
            }
            accent += any ? 1 : 0;
        }
        return accent;
    };
    const std::initializer_list<N> notes = { { 0, 2, 60 }, { 4, 4, 64 } };
    for (bool print : { false, true })
    {
        Page page (pianoSong (notes, 2), print ? 1190 : 900, 700, print ? 4.0f : 8.0f, print);
        page.painter.getPlayhead = [] { return 5.5; };
        page.painter.isPlaying = [] { return true; };
        if (print)
            EXPECT_EQ (accentColumn (page, 5.5), 0);
        else
            EXPECT_GT (accentColumn (page, 5.5), 20);
    }
}

TEST (ScorePaint, HairpinsAndDynamics)
{
    // A hand-set hairpin under a one-staff model: drawn when it spans at
    // least half a beat and 3 sp, not otherwise; a dynamic mark inks too.
    auto inkUnder = [] (std::vector<score::Staff::Hair> hairs, std::vector<score::Staff::Dyn> dyns)
    {
        Page page (pianoSong ({ { 0, 1, 67 }, { 1, 1, 67 }, { 2, 1, 67 }, { 3, 1, 67 } }, 1));
        page.painter.model.staves[0].hairs = hairs;
        page.painter.model.staves[0].dyns = dyns;
        page.painter.layout();
        const auto img = page.paint();
        const auto& geo = page.painter.geo;
        const float sp = page.painter.scale;
        const float yb = geo.systems[0].staffY[0] + 6 * sp;
        const juce::Rectangle<int> area ((int) geo.meas[0].x - 10, (int) (yb - sp), (int) geo.meas[0].w + 10, (int) (2.5f * sp));
        return inkBounds (img, area, 200);
    };
    EXPECT_TRUE (inkUnder ({}, {}).isEmpty()) << inkUnder ({}, {}).toString();
    const auto wedge = inkUnder ({ { 0.0, 3.0, true } }, {});
    EXPECT_GT (wedge.getWidth(), 60);
    EXPECT_TRUE (inkUnder ({ { 1.0, 1.4, true } }, {}).isEmpty()); // under half a beat
    EXPECT_TRUE (inkUnder ({ { 3.5, 4.0, false } }, {}).isEmpty()); // under 3 sp on the page
    EXPECT_GT (inkUnder ({ { 0.0, 3.0, false } }, {}).getWidth(), 60);
    EXPECT_FALSE (inkUnder ({}, { { 0.0, 3 } }).isEmpty());
    EXPECT_FALSE (inkUnder ({}, { { 0.0, 9 } }).isEmpty()); // held at ff
}

TEST (ScorePaint, EmptyPageAndNarrowSheet)
{
    veskdaw::Song empty;
    empty.lengthBars = 4;
    Page page (empty, 300, 600);
    EXPECT_TRUE (page.painter.model.staves.empty());
    const auto img = page.paint();
    // The sheet is 320 wide from x 2, overhanging the 300-pixel component,
    // and holds the empty-page heading.
    EXPECT_EQ (img.getPixelAt (10, 300), page.painter.pal().sheet);
    EXPECT_FALSE (inkBounds (img, { 2, 344, 298, 22 }, 200).isEmpty());

    // The faint clef stands above the heading with a gap between them.
    const auto sheet = page.painter.pal().sheet;
    auto marked = [&] (int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = 12; x < 290; ++x)
                if (std::abs (brightness (img.getPixelAt (x, y)) - brightness (sheet)) > 4)
                    return true;
        return false;
    };
    EXPECT_TRUE (marked (150, 330)) << "the clef";
    EXPECT_FALSE (marked (334, 343)) << "the clef reaches the heading";
}

namespace
{
// The darkest brightness within one pixel of a point.
int darkestNear (const juce::Image& img, float x, float y)
{
    int best = 255;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            best = std::min (best, brightness (img.getPixelAt (juce::roundToInt (x) + dx, juce::roundToInt (y) + dy)));
    return best;
}
} // namespace

TEST (ScorePaint, SixteenthHooksPointIntoTheirBeam)
{
    // A dotted eighth and a sixteenth under one beam, in both orders: the
    // sixteenth's second beam is a 1.1 sp hook from its own stem toward the
    // other note, below the primary beam (stems up); nothing on the other side.
    for (bool sixteenthFirst : { false, true })
    {
        Page page (pianoSong (sixteenthFirst ? std::initializer_list<N> { { 0, 0.25, 67 }, { 0.25, 0.75, 67 } }
                                             : std::initializer_list<N> { { 0, 0.75, 67 }, { 0.75, 0.25, 67 } },
                              1),
                   900, 700, 10.0f);
        const auto img = page.paint();
        auto& p = page.painter;
        const auto& m = p.model.staves[0].measures[0];
        ASSERT_EQ (m.beams.size(), 1u) << sixteenthFirst;
        const auto& beam = m.beams[0];
        ASSERT_EQ (beam.elements.size(), 2u);
        const auto& A = m.voices[0][(size_t) beam.elements[0]];
        const auto& Z = m.voices[0][(size_t) beam.elements[1]];
        ASSERT_TRUE (A.stemUp);
        const float sp = p.scale;
        const float gA = p.geo.stemX (A, p.geo.meas[0].xs[(size_t) p.geo.onsetIndex (0, A.start)]);
        const float gZ = p.geo.stemX (Z, p.geo.meas[0].xs[(size_t) p.geo.onsetIndex (0, Z.start)]);
        const float yA = p.beamTipY (0, 0, 0, A, gA), yZ = p.beamTipY (0, 0, 0, Z, gZ);
        auto level1 = [&] (float x) { return yA + (x - gA) * (yZ - yA) / (gZ - gA) + 0.72f * sp + 0.25f * sp; };
        const float hooked = sixteenthFirst ? gA + 0.6f * sp : gZ - 0.6f * sp;
        const float bare = sixteenthFirst ? gZ - 0.6f * sp : gA + 0.6f * sp;
        EXPECT_LT (darkestNear (img, hooked, level1 (hooked)), 120) << sixteenthFirst;
        EXPECT_GT (darkestNear (img, bare, level1 (bare)), 180) << sixteenthFirst;
        // The primary beam joins both stems.
        const float mid = (gA + gZ) / 2;
        EXPECT_LT (darkestNear (img, mid, level1 (mid) - 0.72f * sp), 120) << sixteenthFirst;
    }
}

TEST (ScorePaint, TiesCurveUnderTheirHeads)
{
    // A G held over the barline: a tie curve below the heads (stems up)
    // between the two columns; none once the tie flag is gone.
    Page page (pianoSong ({ { 3, 2, 67 } }, 2), 900, 700, 10.0f);
    auto& p = page.painter;
    ASSERT_EQ (p.geo.ties.size(), 1u);
    const auto& tie = p.geo.ties[0];
    const float sp = p.scale;
    const float a = p.geo.meas[(size_t) tie.fromMeasure].xs.back() + 1.45f * sp;
    const float b = p.geo.meas[(size_t) tie.toMeasure].xs.front() - 0.35f * sp;
    const float y = p.geo.posY (p.geo.systems[0].staffY[0], 2) + 0.85f * sp + 0.4f * sp;
    EXPECT_LT (darkestNear (page.paint(), (a + b) / 2, y), 150);

    for (auto& m : p.model.staves[0].measures)
        for (auto& e : m.voices[0])
            e.tieToNext = false;
    p.layout();
    EXPECT_TRUE (p.geo.ties.empty());
    EXPECT_GT (darkestNear (page.paint(), (a + b) / 2, y), 200);
}

TEST (ScorePaint, BusyPageInksEveryFilledHead)
{
    // Chords with seconds and accidentals in E flat, sixteenths, triplets,
    // a bass staff and a drum kit: every filled head on the page is inked at
    // its hit box's centre.
    veskdaw::Song s;
    s.key = "Eb";
    s.lengthBars = 6;
    veskdaw::SongTrack piano = track ("Piano", {});
    veskdaw::SongTrack bass = track ("Bass", {});
    veskdaw::SongTrack kick = track ("Kick", {}), snare = track ("Snare", {}), hat = track ("Hat", {});
    juce::Random rng (11);
    for (int i = 0; i < 64; ++i)
    {
        const double beat = i < 32 ? i * 0.25 : 8 + (i - 32) * (1.0 / 3);
        veskdaw::SongNote n;
        n.start = beat;
        n.len = i < 32 ? 0.25 : 1.0 / 3;
        n.pitch = 60 + rng.nextInt (14);
        n.vel = 0.8;
        piano.notes.push_back (n);
        if (i % 5 == 0)
        {
            n.pitch += 1 + rng.nextInt (2);
            piano.notes.push_back (n);
        }
    }
    for (int i = 0; i < 24; ++i)
    {
        veskdaw::SongNote n;
        n.start = i;
        n.len = 1;
        n.pitch = 36 + rng.nextInt (12);
        n.vel = 0.7;
        bass.notes.push_back (n);
        n.pitch = 36;
        kick.notes.push_back (n);
        n.start = i + 0.5;
        n.len = 0.5;
        n.pitch = 42;
        hat.notes.push_back (n);
        if (i % 2 == 1)
        {
            n.start = i;
            n.pitch = 38;
            snare.notes.push_back (n);
        }
    }
    s.tracks = { piano, bass, kick, snare, hat };

    Page page (s, 1100, 1000, 7.0f);
    score::Options o;
    o.mergeDrums = true;
    page.painter.model = score::buildModel (page.song, o);
    page.painter.layout();
    const auto img = page.paint();
    auto& p = page.painter;
    ASSERT_EQ (p.model.staves.size(), 3u);

    int probed = 0;
    for (const auto& h : p.geo.hits)
    {
        const auto& e = p.model.staves[(size_t) h.staff].measures[(size_t) h.measure].voices[(size_t) h.voice][(size_t) h.element];
        const auto c = page.headCentre (h);
        if (e.val.type < 4 || c.y < 40 || c.y > p.height - 30)
            continue;
        // Cross heads are thin strokes; a filled head is solid ink.
        const bool cross = e.heads[(size_t) h.head].kind != score::headNormal;
        EXPECT_LT (darkestNear (img, (float) c.x, (float) c.y), cross ? 160 : 110) << h.src.id() << " at " << c.toString();
        ++probed;
    }
    EXPECT_GT (probed, 100);
}

TEST (ScorePaint, MarksFollowTheirSystems)
{
    // A dynamic on the first beat of the second system is drawn there, not at
    // the end of the first; a hairpin over the break is drawn in both.
    Page page (pianoSong ({ { 0, 1, 67 }, { 1, 1, 67 }, { 2, 1, 67 }, { 3, 1, 67 }, { 4, 1, 67 }, { 5, 1, 67 },
                            { 6, 1, 67 }, { 7, 1, 67 }, { 8, 1, 67 }, { 12, 1, 67 } },
                          4),
               420, 1200, 8.0f);
    auto& p = page.painter;
    ASSERT_GE (p.geo.systems.size(), 2u);
    const double second = p.geo.systemStartBeat (1);
    auto inkUnder = [&] (int system)
    {
        const auto img = page.paint();
        const auto& sys = p.geo.systems[(size_t) system];
        const float yb = sys.staffY[0] + 6 * p.scale;
        const auto& first = p.geo.meas[(size_t) sys.first];
        const auto& last = p.geo.meas[(size_t) (sys.first + sys.count - 1)];
        return inkBounds (img, juce::Rectangle<float> (first.x - 10, yb - p.scale, last.endX - first.x + 10, 2.5f * p.scale).toNearestInt(), 200);
    };

    p.model.staves[0].dyns = { { second, 4 } };
    p.model.staves[0].hairs.clear();
    p.layout();
    EXPECT_TRUE (inkUnder (0).isEmpty());
    EXPECT_FALSE (inkUnder (1).isEmpty());

    p.model.staves[0].dyns.clear();
    p.model.staves[0].hairs = { { second - 2, second + 2, true } };
    p.layout();
    EXPECT_GT (inkUnder (0).getWidth(), 20);
    EXPECT_GT (inkUnder (1).getWidth(), 20);
}

namespace
{
// Ink above the first staff of the first system, in [x0, x0 + w).
juce::Rectangle<int> furnitureArea (const Page& page, int measure, int w)
{
    const float sp = page.painter.scale;
    const float top = page.painter.geo.systems[0].staffY[0];
    return { (int) page.painter.geo.meas[(size_t) measure].x - 2, (int) (top - 5.0f * sp), w, (int) (4.7f * sp) };
}

// The columns of an area that hold ink, as runs [first, last].
std::vector<juce::Range<int>> inkColumns (const juce::Image& img, juce::Rectangle<int> area)
{
    std::vector<juce::Range<int>> runs;
    for (int x = area.getX(); x < area.getRight(); ++x)
    {
        if (inkBounds (img, { x, area.getY(), 1, area.getHeight() }).isEmpty())
            continue;
        if (! runs.empty() && runs.back().getEnd() == x)
            runs.back().setEnd (x + 1);
        else
            runs.push_back ({ x, x + 1 });
    }
    return runs;
}
} // namespace

TEST (ScorePaint, TempoDigitsReadAsTheirNumber)
{
    // "= 100", "= 80" and "= 120": one mark for the sign and each digit after
    // the note; each zero is open in its middle (a marked zero reads as an 8)
    // and the 8 of 80 is closed in its.
    struct Case
    {
        double bpm;
        size_t marks;
        std::vector<size_t> zeros, eights;
    };
    const Case cases[] = { { 100.0, 4, { 2, 3 }, {} }, { 80.0, 3, { 2 }, { 1 } }, { 120.0, 4, { 3 }, {} } };
    for (const auto& c : cases)
    {
        Page page (pianoSong ({ { 0, 1, 67 } }, 2), 900, 700, 10.0f);
        auto& p = page.painter;
        p.model.tempos = { { 1, c.bpm } };
        p.layout();
        const auto img = page.paint();
        const float sp = p.scale;
        const float T0 = p.geo.systems[0].staffY[0];
        const juce::Rectangle<int> text ((int) (p.geo.meas[1].x + 1.6f * sp), (int) (T0 - 3.6f * sp), 70, (int) (2.0f * sp));
        const auto runs = inkColumns (img, text);
        ASSERT_EQ (runs.size(), c.marks) << c.bpm;
        auto centre = [&] (size_t i) {
            const auto glyph = inkBounds (img, { runs[i].getStart(), text.getY(), runs[i].getLength(), text.getHeight() });
            return brightness (img.getPixelAt (glyph.getCentreX(), glyph.getCentreY()));
        };
        for (auto i : c.zeros)
            EXPECT_GT (centre (i), 200) << c.bpm << ": mark " << i << " is a zero";
        for (auto i : c.eights)
            EXPECT_LT (centre (i), 200) << c.bpm << ": mark " << i << " is an eight";
    }
}

TEST (ScorePaint, ChordSymbolAndTempoMarkOnOneMeasureStandApart)
{
    auto inkOf = [] (bool tempo)
    {
        Page page (pianoSong ({ { 0, 1, 67 } }, 2), 900, 700, 8.0f);
        auto& p = page.painter;
        p.model.chords = { { 1, "Am7" } };
        p.model.tempos.clear();
        if (tempo)
            p.model.tempos = { { 1, 122.0 } };
        p.layout();
        return std::make_pair (page.paint(), furnitureArea (page, 1, 160));
    };
    const auto [chordOnly, area] = inkOf (false);
    const auto both = inkOf (true).first;
    const auto chord = inkBounds (chordOnly, area);
    ASSERT_FALSE (chord.isEmpty());
    // The tempo mark's ink: what the chord alone leaves bare.
    juce::Rectangle<int> tempo;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (brightness (both.getPixelAt (x, y)) < 160 && brightness (chordOnly.getPixelAt (x, y)) >= 160)
                tempo = tempo.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : tempo.getUnion ({ x, y, 1, 1 });
    ASSERT_FALSE (tempo.isEmpty());
    EXPECT_GT (tempo.getX(), chord.getRight()) << chord.toString() << " / " << tempo.toString();
}

TEST (ScorePaint, ATieOverASystemBreakIsDrawnInTwoHalves)
{
    Page probe (pianoSong ({ { 0, 1, 67 } }, 8), 500, 700, 10.0f);
    ASSERT_GE (probe.painter.geo.systems.size(), 2u);
    const int last = probe.painter.geo.systems[0].first + probe.painter.geo.systems[0].count - 1;
    const double start = probe.painter.geo.measureStart (last) + 3.0;

    Page page (pianoSong ({ { 0, 1, 67 }, { start, 2, 67 } }, 8), 500, 700, 10.0f);
    auto& p = page.painter;
    ASSERT_EQ (p.geo.ties.size(), 1u);
    const auto& tie = p.geo.ties[0];
    ASSERT_NE (p.geo.meas[(size_t) tie.fromMeasure].sys, p.geo.meas[(size_t) tie.toMeasure].sys);
    const float sp = p.scale;
    const auto& next = p.geo.systems[(size_t) p.geo.meas[(size_t) tie.toMeasure].sys];
    const float b = p.geo.meas[(size_t) tie.toMeasure].xs.front() - 0.35f * sp;
    const float a = std::min (p.geo.meas[(size_t) tie.toMeasure].x - 0.6f * sp, b - 1.5f * sp);
    const float y = p.geo.posY (next.staffY[0], 2) + 0.85f * sp + 0.4f * sp - (float) p.scrollY;
    EXPECT_LT (darkestNear (page.paint(), (a + b) / 2, y), 150) << "the second half opens the next system";

    for (auto& m : p.model.staves[0].measures)
        for (auto& e : m.voices[0])
            e.tieToNext = false;
    p.layout();
    EXPECT_GT (darkestNear (page.paint(), (a + b) / 2, y), 200);
}

TEST (ScorePaint, StaffLabelsDrawAccidentalsFromTheMusicFont)
{
    // A label of just a flat: a glyph with its stem on the left and its bowl
    // low, not an empty box (whose top edge would ink the top right).
    auto song = pianoSong ({ { 0, 1, 67 } }, 1);
    song.tracks[0].name = juce::String::fromUTF8 ("\xe2\x99\xad");
    Page page (song, 1190, 700, 8.0f, true);
    const auto img = page.paint();
    const float sp = page.painter.scale;
    const float t = page.painter.geo.systems[0].staffY[0];
    const int x0 = (int) page.painter.geo.paperX + 4;
    const auto ink = inkBounds (img, { x0, (int) (t + sp) - 2, (int) page.painter.geo.contentX - 2 - x0, (int) (2 * sp) + 4 }, 220);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_GE (ink.getHeight(), 6);
    const int w = std::max (1, ink.getWidth() / 3), h = std::max (1, ink.getHeight() / 3);
    EXPECT_TRUE (inkBounds (img, { ink.getRight() - w, ink.getY(), w, h }, 220).isEmpty()) << ink.toString();
}

TEST (ScorePaint, AnUnbeamedTupletGetsOneBracket)
{
    // Quarter-note triplets over beats 3 and 4: one bracket over the three
    // notes (a long line), not a number over each.
    const double q = 2.0 / 3;
    auto song = pianoSong ({ { 0, 1, 60 }, { 1, 1, 62 }, { 2, q, 61 }, { 2 + q, q, 65 }, { 2 + 2 * q, q, 67 } }, 1);
    Page page (song, 900, 700, 10.0f);
    auto& p = page.painter;
    score::Options o;
    o.grid = 0.0;
    p.model = score::buildModel (page.song, o);
    p.layout();
    const auto& meas = p.model.staves[0].measures[0];
    ASSERT_EQ (meas.tuplets.size(), 1u);
    ASSERT_TRUE (meas.tuplets[0].bracket);
    const auto& voice = meas.voices[0];
    const float first = p.geo.meas[0].xs[(size_t) p.geo.onsetIndex (0, voice[(size_t) meas.tuplets[0].first].start)];
    const float last = p.geo.meas[0].xs[(size_t) p.geo.onsetIndex (0, voice[(size_t) meas.tuplets[0].last].start)];
    const float sp = p.scale, t = p.geo.systems[0].staffY[0];
    const juce::Rectangle<int> band ((int) first - 10, (int) (t - 2.5f * sp), (int) (last - first) + 40, (int) (1.6f * sp));

    auto longestRun = [&]
    {
        int best = 0;
        for (const auto& r : inkColumns (page.paint(), band))
            best = std::max (best, r.getLength());
        return best;
    };
    EXPECT_GT (longestRun(), (int) (0.3f * (last - first)));
    p.model.staves[0].measures[0].tuplets.clear();
    EXPECT_LT (longestRun(), (int) (0.3f * (last - first)));
}
