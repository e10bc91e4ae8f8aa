// The stage veil: nothing below its first level, the static part rendered
// again only when size, areas or the level step change, the live rail's
// height with and without a key and sections, no rail where the layout gives
// it no place, and the cached picture put into a context as drawing it would.

#include "faces/StageVeil.h"
#include <song/Song.h>

#include <gtest/gtest.h>

#include <functional>

using faces::StageVeil;

namespace
{
juce::Image draw (StageVeil& v)
{
    juce::Image img (juce::Image::ARGB, v.getWidth(), v.getHeight(), true);
    juce::Graphics g (img);
    v.paint (g);
    return img;
}
} // namespace

TEST (StageVeil, StaticPartIsCachedUntilSizeAreasOrLevelStepChange)
{
    juce::ScopedJuceInitialiser_GUI gui;
    StageVeil v;
    v.setSize (800, 500);
    v.level = 0.005f;
    EXPECT_EQ (draw (v).getPixelAt (400, 250).getAlpha(), 0);
    EXPECT_EQ (v.staticRenders(), 0);

    v.level = 1.0f;
    v.stageArea = { 200, 60, 400, 400 };
    v.chatArea = { 300, 60, 200, 400 };
    draw (v);
    draw (v);
    EXPECT_EQ (v.staticRenders(), 1);
    v.bpm = 127.5;   // live facts never re-render the static part
    draw (v);
    EXPECT_EQ (v.staticRenders(), 1);
    v.level = 0.999f;   // the same 1/64 step
    draw (v);
    EXPECT_EQ (v.staticRenders(), 1);
    v.level = 0.9f;
    draw (v);
    EXPECT_EQ (v.staticRenders(), 2);
    v.chatArea = { 310, 60, 200, 400 };
    draw (v);
    EXPECT_EQ (v.staticRenders(), 3);
    v.setSize (801, 500);
    auto img = draw (v);
    EXPECT_EQ (v.staticRenders(), 4);
    EXPECT_GT (img.getPixelAt (400, 250).getAlpha(), 200);   // the card covers what lies beneath
}

// A veil prepared in idle time for the place and level it will show at
// paints from that picture when it shows there (nothing rendered again, the
// same pixels as a veil rendered on show); its own dress is left as it was,
// a shown veil is not prepared, the last two pictures made ahead are kept,
// and a showing elsewhere renders anew.
TEST (StageVeil, APreparedPictureIsTheOneItsShowingPaints)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Rectangle<int> bounds (0, 40, 900, 560), stage (220, 70, 460, 440), chat (320, 70, 260, 440);
    StageVeil fresh, prepared;
    prepared.prepare (bounds, 1.0f, stage, chat);
    EXPECT_EQ (prepared.staticRenders(), 1);
    EXPECT_EQ (prepared.level, 0.0f) << "the veil's own dress is put back";
    EXPECT_TRUE (prepared.stageArea.isEmpty());

    for (auto* v : { &fresh, &prepared })
        v->place (bounds, 1.0f, stage, chat, {});
    const auto a = draw (fresh), b = draw (prepared);
    EXPECT_EQ (prepared.staticRenders(), 1) << "the first showing draws the picture made ahead";
    int differ = 0;
    for (int y = 0; y < a.getHeight(); y += 3)
        for (int x = 0; x < a.getWidth(); x += 3)
            differ += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differ, 0);

    prepared.prepare (bounds, 1.0f, stage.translated (5, 0), chat);
    EXPECT_EQ (prepared.staticRenders(), 1) << "a shown veil is not prepared";
    prepared.setVisible (false);
    prepared.prepare (bounds.withWidth (700), 1.0f, stage, chat);
    EXPECT_EQ (prepared.staticRenders(), 2);
    prepared.place (bounds.withWidth (700), 1.0f, stage, chat, {});
    draw (prepared);
    prepared.place (bounds, 1.0f, stage, chat, {});
    draw (prepared);
    EXPECT_EQ (prepared.staticRenders(), 2) << "the last two pictures made ahead are both kept";
    prepared.place (bounds.withWidth (800), 1.0f, stage, chat, {});
    draw (prepared);
    EXPECT_EQ (prepared.staticRenders(), 3) << "shown at a place it was not prepared for, it renders anew";
}

// The rail stands where the window's layout puts it, no taller than the
// song's facts and sections need, and nowhere when the layout gives it no place.
TEST (StageVeil, LiveRailHeightFollowsKeyAndSections)
{
    juce::ScopedJuceInitialiser_GUI gui;
    StageVeil v;
    v.place ({ 0, 0, 1200, 800 }, 1.0f, {}, { 310, 0, 500, 800 }, { 24, 18, 152, 700 });
    EXPECT_FLOAT_EQ (v.liveRailBounds().getHeight(), 142.0f);
    v.key = "a minor";
    EXPECT_FLOAT_EQ (v.liveRailBounds().getHeight(), 172.0f);
    v.sectionNames = { "intro", "verse", "drop" };
    EXPECT_FLOAT_EQ (v.liveRailBounds().getHeight(), 172.0f + 3 * 17 + 30);
    for (int i = 0; i < 20; ++i)
        v.sectionNames.add ("s" + juce::String (i));
    EXPECT_FLOAT_EQ (v.liveRailBounds().getHeight(), 172.0f + 10 * 17 + 30);
    v.place ({ 0, 0, 1200, 300 }, 1.0f, {}, { 310, 0, 500, 300 }, { 24, 18, 152, 260 });
    EXPECT_FLOAT_EQ (v.liveRailBounds().getHeight(), 260.0f);
    EXPECT_EQ (v.liveRailBounds().getPosition(), juce::Point<float> (24.0f, 18.0f));

    // No place from the layout: no rail, though the chat leaves room for one
    // (at the smallest windows the action rails stand there).
    v.place ({ 0, 0, 1080, 500 }, 1.0f, {}, { 280, 0, 520, 300 }, {});
    EXPECT_TRUE (v.liveRailBounds().isEmpty());
    const auto bare = draw (v);
    v.place ({ 0, 0, 1080, 500 }, 1.0f, {}, { 280, 0, 520, 300 }, { 24, 18, 152, 300 });
    EXPECT_FALSE (v.liveRailBounds().isEmpty());
    const auto railed = draw (v);
    EXPECT_EQ (bare.getPixelAt (600, 400), railed.getPixelAt (600, 400));
    EXPECT_NE (bare.getPixelAt (100, 150), railed.getPixelAt (100, 150)) << "the panel is painted where it was placed";
    // the rail waits for its level
    v.place ({ 0, 0, 1080, 500 }, 0.55f, {}, { 280, 0, 520, 300 }, { 24, 18, 152, 300 });
    EXPECT_TRUE (v.liveRailBounds().isEmpty());
    EXPECT_EQ (StageVeil::shortNumber (120.0), "120");
    EXPECT_EQ (StageVeil::shortNumber (127.5), "127.5");
}

TEST (StageVeil, SectionUnderThePlayheadIsTheLastStartedOne)
{
    const std::vector<double> starts { 0.0, 16.0, 48.0 };
    struct Case { double beat; int section; };
    for (auto c : { Case { -1.0, -1 }, Case { 0.0, 0 }, Case { 15.99, 0 }, Case { 16.0, 1 }, Case { 47.5, 1 },
                    Case { 48.0, 2 }, Case { 400.0, 2 } })
        EXPECT_EQ (StageVeil::sectionUnder (starts, c.beat), c.section) << c.beat;
    EXPECT_EQ (StageVeil::sectionUnder ({}, 8.0), -1);
    EXPECT_EQ (StageVeil::sectionUnder ({ 4.0, 12.0 }, 2.0), -1);   // before the first section
}

// The song's facts reach the rail through one call that says whether the
// rail shows anything new; sections are found by their bar in the song's meter.
TEST (StageVeil, TakesTheSongsFactsAndSaysWhenTheyChange)
{
    StageVeil v;
    veskdaw::Song song;
    song.key = "d dorian";
    song.bpm = 96.0;
    song.lengthBars = 15.6;
    song.tracks.resize (3);
    song.sections = { { "intro", 0 }, { "verse", 4 } };
    EXPECT_TRUE (v.showSong (song, 2.0));
    EXPECT_EQ (v.key, "d dorian");
    EXPECT_EQ (v.bpm, 96.0);
    EXPECT_EQ (v.lengthBars, 16);
    EXPECT_EQ (v.trackCount, 3);
    EXPECT_EQ (v.sectionNames.joinIntoString ("|"), "intro|verse");
    EXPECT_EQ (v.currentSection, 0);
    EXPECT_FALSE (v.showSong (song, 3.0));   // same facts, same section
    EXPECT_TRUE (v.showSong (song, 16.0));   // bar 4 of 4/4 starts the verse
    EXPECT_EQ (v.currentSection, 1);
    song.bpm = 100.0;
    EXPECT_TRUE (v.showSong (song, 16.0));
    EXPECT_FALSE (v.showSong (song, 17.0));
}

TEST (StageVeil, CurrentSectionIsHighlightedAndTheFullVeilCoversEveryPixel)
{
    juce::ScopedJuceInitialiser_GUI gui;
    StageVeil v;
    v.place ({ 0, 0, 900, 600 }, 1.0f, {}, {}, { 24, 18, 152, 560 });
    v.key = "a minor";
    v.sectionNames = { "intro", "verse", "drop" };
    // rows: the rail's content starts 12 px into the panel at (24, 18); the
    // sections follow the heading, four facts, the rule and the list title
    const int rowTop = 18 + 12 + 22 + 4 * 30 + 9 + 14;
    const juce::Point<int> row1 (150, rowTop + 17 + 7), row0 (150, rowTop + 7);
    const auto plain = draw (v);
    v.currentSection = 1;
    const auto lit = draw (v);
    EXPECT_NE (lit.getPixelAt (row1.x, row1.y), plain.getPixelAt (row1.x, row1.y));
    EXPECT_EQ (lit.getPixelAt (row0.x, row0.y), plain.getPixelAt (row0.x, row0.y));
    v.currentSection = 7;   // past the list: nothing lit
    EXPECT_EQ (draw (v).getPixelAt (row1.x, row1.y), plain.getPixelAt (row1.x, row1.y));

    // fully shown the veil hides what lies beneath (the shell marks it opaque then)
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 900; x += 5)
            ASSERT_EQ (lit.getPixelAt (x, y).getAlpha(), 255) << x << "," << y;
    v.level = 0.9f;
    EXPECT_LT (draw (v).getPixelAt (450, 300).getAlpha(), 255);
}

TEST (StageVeil, GroundShowsTheGlowTheGridTheVignetteAndTheBeam)
{
    juce::ScopedJuceInitialiser_GUI gui;
    StageVeil v;
    v.setSize (900, 600);
    v.level = 1.0f;
    auto img = draw (v);
    auto bright = [&] (int x, int y) { const auto c = img.getPixelAt (x, y); return c.getRed() + c.getGreen() + c.getBlue(); };
    // the glow falls from above the top centre
    EXPECT_GT (img.getPixelAt (450, 60).getBlue(), img.getPixelAt (840, 60).getBlue());
    // grid lines every 72 px
    EXPECT_GT (bright (144, 300), bright (145, 300));
    EXPECT_GT (bright (300, 288), bright (300, 289));
    // the vignette darkens towards the corners (away from the corner screws and brackets)
    EXPECT_GT (bright (450, 330), bright (60, 560));

    // the beam lights the band around the chat column
    const auto plain = img.createCopy();
    v.chatArea = { 400, 0, 100, 600 };   // the band: 370 .. 530
    img = draw (v);
    EXPECT_GT (img.getPixelAt (450, 330).getBlue(), plain.getPixelAt (450, 330).getBlue());
    EXPECT_EQ (img.getPixelAt (300, 330), plain.getPixelAt (300, 330));
}

// The veil puts its cached picture straight into the context's image (a copy
// when fully shown, a blend while it fades): through an origin and a clip
// with a hole it must leave exactly what drawing the picture as an image and
// the live rail over it leaves, inside the clip and outside it.
TEST (StageVeil, CachedPictureLandsAsAnImageDrawWouldThroughOriginAndClip)
{
    juce::ScopedJuceInitialiser_GUI gui;
    StageVeil v;
    v.setSize (300, 200);
    v.stageArea = { 40, 30, 220, 150 };
    v.chatArea = { 200, 30, 60, 150 };
    v.sectionNames = { "intro", "drop" };

    auto ground = [] {
        juce::Image img (juce::Image::ARGB, 360, 250, true);
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                img.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 3), (juce::uint8) (x ^ y), (juce::uint8) (x + y)));
        return img;
    };
    auto through = [] (juce::Image& img, std::function<void (juce::Graphics&)> paint) {
        juce::Graphics g (img);
        g.setOrigin ({ 37, 19 });
        g.reduceClipRegion (3, 2, 290, 230);   // runs past the veil's bottom edge
        g.excludeClipRegion ({ 90, 60, 41, 33 });
        paint (g);
    };
    for (float level : { 1.0f, 0.9f })
        for (bool warm : { false, true })
        {
            v.level = level;
            const int renders = v.staticRenders();
            auto put = ground(), drawn = ground();
            through (put, [&] (juce::Graphics& g) { v.paint (g); });
            EXPECT_EQ (v.staticRenders(), renders + (warm ? 0 : 1));
            // renderStatic draws the picture through drawImageAt
            through (drawn, [&] (juce::Graphics& g) {
                v.renderStatic (g);
                v.paintLiveRail (g);
            });
            for (int y = 0; y < put.getHeight(); ++y)
                for (int x = 0; x < put.getWidth(); ++x)
                    ASSERT_EQ (put.getPixelAt (x, y), drawn.getPixelAt (x, y))
                        << x << "," << y << " level " << level << (warm ? " warm" : " cold");
        }
}
