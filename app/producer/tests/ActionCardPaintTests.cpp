/*
 * Checks the action cards by painting them into images in memory and counting pixels, next to
 * plain checks of the helpers that shorten names and place knobs. A paint test first puts up
 * LookRig, then builds cards, sets their fields directly and lets shot render them on the panel
 * colour. The counting helpers look for a theme colour, for brightness or for a difference from a
 * reference image inside a rectangle. Those rectangles come from ActionCard::bodyArea or from
 * fixed offsets, so a change to the card's layout has to be followed here.
 */
#include "producer/ActionCard.h"
#include "producer/ActionRail.h"

#include <commands/look/Theme.h>
#include <commands/look/VeskLookAndFeel.h>

#include <gtest/gtest.h>

using namespace veskdaw;
using Kind = ActionCard::Kind;

namespace
{
// Starts the framework and installs the look for one test. Declare it before the cards: locals are
// destroyed in reverse order, so the cards go first. The destructor body uninstalls the look
// before the members are destroyed, so the default look never points at a dead object, and laf
// goes before gui because it is declared after it.
struct LookRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    VeskLookAndFeel laf;
    LookRig() { VeskLookAndFeel::install (&laf); }
    ~LookRig() { VeskLookAndFeel::install (nullptr); }
};

SongFx device (const juce::String& id, std::map<juce::String, float> params = {}, bool bypass = false)
{
    SongFx f;
    f.id = id;
    f.bypass = bypass;
    for (auto& [k, v] : params)
        f.params[k] = v;
    return f;
}

// The card as it shows on the rail's panel, its touch flash long over.
juce::Image shot (ActionCard& c, int width = 320)
{
    // The height follows from the width, so a test that sets content after calling this would need
    // a new shot: the image is cut to the height the card wanted at this moment.
    c.setSize (width, c.preferredHeight (width));
    c.lastTouch = c.now() - 5000;
    juce::Image img (juce::Image::ARGB, width, c.getHeight(), true);
    juce::Graphics g (img);
    g.fillAll (theme::panel);
    c.paintEntireComponent (g, true);
    return img;
}

// Compares channel by channel and ignores alpha. With a tolerance of 40, a red of 100 matches 60
// to 140, and one channel outside its range is enough to fail.
bool near (juce::Colour a, juce::Colour b, int tol)
{
    return std::abs (a.getRed() - b.getRed()) <= tol && std::abs (a.getGreen() - b.getGreen()) <= tol
           && std::abs (a.getBlue() - b.getBlue()) <= tol;
}

// Pixels in an area whose colour lies near a colour.
int countNear (const juce::Image& img, juce::Rectangle<int> area, juce::Colour c, int tol = 40)
{
    int n = 0;
    // Clipping keeps getPixelAt inside the image. An area wholly outside it counts 0, so a check
    // for zero pixels also passes when its rectangle misses the card.
    area = area.getIntersection (img.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = img.getPixelAt (x, y);
            if (near (p, c, tol))
                ++n;
        }
    return n;
}

// Pixels of an area that differ from the same pixels of a reference image.
int differing (const juce::Image& img, const juce::Image& ref, juce::Rectangle<int> area)
{
    int n = 0;
    area = area.getIntersection (img.getBounds()).getIntersection (ref.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! near (img.getPixelAt (x, y), ref.getPixelAt (x, y), 10))
                ++n;
    return n;
}

// Pixels of an area clearly brighter than the panel behind the card.
int bright (const juce::Image& img, juce::Rectangle<int> area)
{
    int n = 0;
    area = area.getIntersection (img.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = img.getPixelAt (x, y);
            // The mean is an integer division, so a pixel counts from a channel sum of 138 (46)
            // on, while 137 gives 45 and does not.
            n += (p.getRed() + p.getGreen() + p.getBlue()) / 3 > 45 ? 1 : 0;
        }
    return n;
}

// Pixels of the live accent's violet: blue well above green.
int violet (const juce::Image& img, juce::Rectangle<int> area)
{
    int n = 0;
    area = area.getIntersection (img.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = img.getPixelAt (x, y);
            n += p.getBlue() - p.getGreen() > 30 && p.getBlue() > 70 ? 1 : 0;
        }
    return n;
}

// The column of the most pixels near a colour within a row band.
int columnOf (const juce::Image& img, juce::Rectangle<int> band, juce::Colour c)
{
    // Stays -1 when no column holds a matching pixel. The strict comparison below keeps the
    // leftmost of equal columns, and the result is an x of the image, not of the band.
    int best = -1, bestCount = 0;
    for (int x = band.getX(); x < band.getRight(); ++x)
    {
        const int n = countNear (img, { x, band.getY(), 1, band.getHeight() }, c, 50);
        if (n > bestCount)
        {
            bestCount = n;
            best = x;
        }
    }
    return best;
}
} // namespace

TEST (ActionCardHelpers, KnobPositionsByParameterName)
{
    struct Case { const char* name; float value; float pos; };
    // The expected positions show the scales: 632.4555 is the square root of 20 x 20000, the
    // middle of a logarithmic cutoff range, and 0 dB at 0.8 is 24 / 30 on a range from -24 to 6.
    // Values beyond a range stop at 0 or 1. The wobble rows and the capitalised Cutoff fit 0.5 +
    // 0.5 v / (1 + |v|), which gives 0.75 for 1.
    const Case cases[] = {
        { "cutoff", 10.0f, 0.0f },   { "cutoff", 20000.0f, 1.0f }, { "freq", 632.4555f, 0.5f }, { "mix", 1.7f, 1.0f },
        { "ceiling", -3.0f, 0.0f },  { "ceiling", -1.5f, 0.5f },   { "gain", -30.0f, 0.0f },    { "level", 0.0f, 0.8f },
        { "makeup", 12.0f, 1.0f },   { "pan", -1.0f, 0.0f },       { "knob", 0.0f, 0.5f },      { "drive", 2.0f, 0.5f },
        { "time", 3.0f, 1.0f },      { "time", 0.75f, 0.5f },      { "wobble", 0.0f, 0.5f },    { "wobble", 1.0f, 0.75f },
        { "Cutoff", 20000.0f, 0.5f + 0.5f * 20000.0f / 20001.0f }, // names are case-sensitive
    };
    for (auto c : cases)
        EXPECT_NEAR (ActionCard::knobNorm (c.name, c.value), c.pos, 1e-4) << c.name << " " << c.value;
}

TEST (ActionCardHelpers, ShortLabels)
{
    EXPECT_EQ (ActionCard::chipLabel (device ("fx_reverb")), "reverb");
    // The number after the name agrees with the count of parameters, not with a value: two
    // parameters give .2, one gives .1 and none leaves the name alone. The brackets go with the
    // bypass flag set here.
    EXPECT_EQ (ActionCard::chipLabel (device ("vst3:Valhalla", { { "mix", 0.3f }, { "size", 1.0f } }, true)), "(Valhalla) .2");
    EXPECT_EQ (ActionCard::chipLabel (device ("comp", { { "ratio", 4.0f } })), "comp .1");
    EXPECT_EQ (ActionCard::deviceName ("vst3:ValhallaRoom"), "VALHALLAROOM");
    EXPECT_EQ (ActionCard::deviceName ("plugins/lib/ott"), "OTT");
    // The name is cut to 13 characters after the prefix is gone, which ends this one in the middle
    // of a word.
    EXPECT_EQ (ActionCard::deviceName ("fx_multiband_compressor"), "MULTIBAND_COM");

    ActionCard c (Kind::Master, "t", "master", "s");
    c.gainDb = -3.0;
    EXPECT_EQ (c.gainLabel(), "gain -3.0dB");
    struct Pan { double pan; const char* text; };
    // Pan is shown in fiftieths: 0.33 x 50 = 16.5 reads R17, while 0.004 x 50 = 0.2 rounds to
    // nothing and reads C on both sides.
    for (auto p : { Pan { -0.5, "pan L25" }, Pan { 0.004, "pan C" }, Pan { -0.004, "pan C" }, Pan { 0.33, "pan R17" },
                    Pan { 1.0, "pan R50" } })
        EXPECT_EQ (ActionCard::panText (p.pan), juce::String (p.text)) << p.pan;
}

TEST (ActionCardHelpers, KnobsPreferTheNamedParameters)
{
    ParamMap p;
    p["alpha"] = 1.0f;
    p["beta"] = 2.0f;
    p["mix"] = 0.5f;
    // A known name such as mix comes first although it was added last; alpha and beta then fill
    // the places left.
    auto knobs = ActionCard::deviceKnobs (p, 3);
    ASSERT_EQ (knobs.size(), 3u);
    EXPECT_EQ (knobs[0].first, "mix");
    EXPECT_EQ (knobs[1].first, "alpha");
    EXPECT_EQ (knobs[2].first, "beta");
    EXPECT_TRUE (ActionCard::deviceKnobs ({}, 3).empty());

    ParamMap s;
    s["a release"] = 1.0f;
    s["b level"] = 1.0f;
    s["Filter Cutoff"] = 1.0f;
    s["osc detune"] = 1.0f;
    s["z"] = 1.0f;
    // Five parameters compete for four places. The expected order follows the rank of the matched
    // word and not the alphabet, so "a release" comes third, and z, which matches nothing, is the
    // one left out.
    auto sound = ActionCard::soundKnobs (s, 4);
    ASSERT_EQ (sound.size(), 4u);
    EXPECT_EQ (sound[0].first, "Filter Cutoff"); // "cutoff" inside the lower-cased name
    EXPECT_EQ (sound[1].first, "osc detune");     // "osc" before "detune"
    EXPECT_EQ (sound[2].first, "a release");
    EXPECT_EQ (sound[3].first, "b level");
}

TEST (ActionCardPaint, EveryKindPaintsItsBody)
{
    LookRig look;
    std::vector<std::unique_ptr<ActionCard>> cards;
    auto make = [&cards] (Kind k) -> ActionCard& {
        // Each card lives behind its own pointer, so the references sound, mix and master stay
        // valid while later calls make the vector grow.
        cards.push_back (std::make_unique<ActionCard> (k, "tool", "bass", "summary"));
        return *cards.back();
    };
    make (Kind::Devices).fx = { device ("fx_eq", { { "gain", 0.0f } }) };
    auto& sound = make (Kind::Sound);
    sound.sourceId = "bass_sub";
    sound.params["cutoff"] = 800.0f;
    auto& mix = make (Kind::Mix);
    mix.hasMix = true;
    make (Kind::Sends).sends = { { "verb", -6.0 } };
    make (Kind::Motion).lanes = { { "gain", { { 0.0, 0.0, 0.0 }, { 4.0, 1.0, 0.0 } } } };
    auto& master = make (Kind::Master);
    master.hasMix = true;
    make (Kind::Buses).buses = { { "verb", 0.0, { device ("fx_reverb") } } };
    make (Kind::Ears).earsWhich = "mix";

    for (auto& c : cards)
    {
        const auto img = shot (*c);
        // The same frame without a body: a kind that has no painter.
        ActionCard frame ((Kind) 9, "tool", "bass", "summary");
        frame.setSize (img.getWidth(), img.getHeight());
        frame.lastTouch = frame.now() - 5000;
        juce::Image ref (juce::Image::ARGB, img.getWidth(), img.getHeight(), true);
        {
            juce::Graphics g (ref);
            g.fillAll (theme::panel);
            frame.paintEntireComponent (g, true);
        }
        // The bottom 20 px are left out, and the frame shares label, target, summary and size with
        // the card, so the differences counted here come from the body's painter.
        const auto body = ActionCard::bodyArea (img.getBounds().toFloat()).toNearestInt().withTrimmedBottom (20);
        EXPECT_GT (differing (img, ref, body), 60) << cardTag ((int) c->kind);
        // The body is what differs from an empty frame of the same size.
        EXPECT_GT (countNear (img, body, theme::text, 30) + countNear (img, body, theme::accentB, 30)
                       + countNear (img, body, theme::accent, 30) + countNear (img, body, theme::good, 30)
                       + countNear (img, body, theme::inset, 6),
                   0)
            << cardTag ((int) c->kind);
    }
}

TEST (ActionCardPaint, TheFrameMarksTheState)
{
    LookRig look;
    // Both rectangles hang on the right edge of a 320 px card: the mark covers x 297 to 316 and
    // the star x 302 to 311. A card of another width needs them moved, as the 150 px one does
    // below.
    const juce::Rectangle<int> mark (320 - 1 - 22, 1, 20, 16);
    const juce::Rectangle<int> star (320 - 18, 4, 10, 10); // around the star's centre, clear of the border
    ActionCard kept (Kind::Mix, "t", "bass", "s"), passed (Kind::Mix, "t", "bass", "s"), live (Kind::Mix, "t", "bass", "s"),
        narrow (Kind::Mix, "t", "bass", "s");
    kept.state = ActionCard::kKept;
    passed.state = ActionCard::kPassed;
    EXPECT_GT (countNear (shot (kept), mark, theme::good), 3);
    EXPECT_EQ (countNear (shot (kept), mark, theme::bad), 0);
    EXPECT_GT (countNear (shot (passed), mark, theme::bad), 3);
    EXPECT_GT (violet (shot (live), star), 4);
    // At 150 px the card is too narrow for a star, and a kept card has none either because its
    // state is no longer live.
    EXPECT_EQ (violet (shot (narrow, 150), star.withX (150 - 18)), 0);
    EXPECT_EQ (violet (shot (kept), star), 0);
}

TEST (ActionCardPaint, EarsShowTheClipCountInGoodOrBad)
{
    LookRig look;
    ActionCard clean (Kind::Ears, "analyze", "mix", {}), clipped (Kind::Ears, "analyze", "mix", {});
    clipped.earsClipped = 12;
    // The middle column's value box.
    const auto box = [] (int w) {
        // Only the body's width and top matter for the box, so the card is given by its size, with
        // 62 as the height of an ears card. A third of the body width is one column, and the box
        // is the second.
        const auto b = ActionCard::bodyArea ({ 0.0f, 0.0f, (float) w, 62.0f });
        const int cw = (int) (b.getWidth() / 3.0f);
        return juce::Rectangle<int> ((int) b.getX() + cw, (int) b.getY() + 11, cw - 6, 21);
    };
    const auto a = shot (clean), b = shot (clipped);
    EXPECT_GT (countNear (a, box (320), theme::good), 5);
    EXPECT_EQ (countNear (a, box (320), theme::bad), 0);
    EXPECT_GT (countNear (b, box (320), theme::bad), 5);
    EXPECT_EQ (countNear (b, box (320), theme::good), 0);
}

TEST (ActionCardPaint, TheMixCapAndTheMasterMarkerFollowTheGain)
{
    LookRig look;
    // Finds the fader's cap by its own brighter shade of the accent. The right 100 px of the body
    // are left out of the search, so that a similar colour there cannot win the column count.
    auto capColumn = [] (double gain) {
        ActionCard c (Kind::Mix, "t", "bass", "s");
        c.hasMix = true;
        c.gainDb = gain;
        const auto img = shot (c);
        const auto b = ActionCard::bodyArea (img.getBounds().toFloat());
        return columnOf (img, { (int) b.getX(), (int) b.getY() + 8, (int) b.getWidth() - 100, 10 },
                         theme::accentB.brighter (0.2f));
    };
    const int low = capColumn (-40.0), zero = capColumn (0.0), top = capColumn (12.0);
    const float fw = ActionCard::bodyArea ({ 0.0f, 0.0f, 320.0f, 73.0f }).getWidth() - 106.0f;
    // The cap travels fw - 6 px over a range of -24 to 6 dB. Both outer gains lie beyond it, so
    // -40 and 12 mark the two ends, and 0 dB sits 24 / 30 = 0.8 of the way along.
    EXPECT_NEAR (top - low, fw - 6.0f, 3.0f);
    EXPECT_NEAR (zero - low, 24.0f * (fw - 6.0f) / 30.0f, 3.0f);

    // The master's marker: warn beyond 0.01 dB, the accent at 0; at the
    // strip's left end below -24 dB, 63 px under the body's top with an empty chain.
    auto marker = [] (double gain, juce::Colour c) {
        ActionCard m (Kind::Master, "t", "master", "s");
        // A kept card draws its accent in theme::good, which is the colour the last check searches
        // for at 0 dB.
        m.state = ActionCard::kKept;
        m.hasMix = true;
        m.gainDb = gain;
        const auto img = shot (m);
        const auto b = ActionCard::bodyArea (img.getBounds().toFloat());
        // With no matching pixel columnOf gives -1, and taking off the body's left edge leaves a
        // negative number. The checks below read that as "not drawn in this colour".
        return columnOf (img, { (int) b.getX(), (int) b.getY() + 63 + 2, (int) b.getWidth() - 64, 9 }, c)
               - (int) b.getX();
    };
    EXPECT_LE (marker (-30.0, theme::warn), 3);
    EXPECT_LT (marker (0.0, theme::warn), 0); // none in warn
    EXPECT_GE (marker (0.0, theme::good), 0);
}

TEST (ActionCardPaint, BypassedDevicesFadeAndEmptyChainsSaySo)
{
    LookRig look;
    ActionCard on (Kind::Devices, "t", "bass", "s"), byp (Kind::Devices, "t", "bass", "s"), none (Kind::Devices, "t", "bass", "s");
    on.fx = { device ("fx_comp", { { "ratio", 4.0f } }) };
    byp.fx = { device ("fx_comp", { { "ratio", 4.0f } }, true) };
    const auto tile = [] (const juce::Image& img) {
        const auto b = ActionCard::bodyArea (img.getBounds().toFloat());
        return juce::Rectangle<int> ((int) b.getX(), (int) b.getY() + 1, 104, 54);
    };
    const auto a = shot (on), b = shot (byp), c = shot (none);
    // The bypassed tile shows the same device and value, so fewer pixels near the full text colour
    // can only come from the fading; the muted colour must then turn up as well.
    EXPECT_GT (countNear (a, tile (a), theme::text, 30), countNear (b, tile (b), theme::text, 30));
    EXPECT_GT (countNear (b, tile (b), theme::textMute, 20), 0);
    EXPECT_GT (bright (c, tile (c).withHeight (18)), 20); // "chain cleared"
}

TEST (ActionCardPaint, SendsShowAtMostThreeRowsAndAFloorBar)
{
    LookRig look;
    ActionCard c (Kind::Sends, "t", "bass", "s");
    c.state = ActionCard::kKept;
    for (int i = 0; i < 5; ++i)
        c.sends.push_back ({ "bus" + juce::String (i), -40.0 });
    const auto img = shot (c);
    // The five sends above still give 91 px, which is 59 for the first row plus 16 each for a
    // second and a third; without the limit the card would be taller.
    EXPECT_EQ (img.getHeight(), 91);
    const auto b = ActionCard::bodyArea (img.getBounds().toFloat());
    // A -40 dB send still shows a 6 % bar (the dot sits in the first few px, so look past it).
    const int bar = (int) (0.06f * b.getWidth());
    const juce::Rectangle<int> inBar ((int) b.getX() + 9, (int) b.getY() + 1, juce::jmax (1, bar - 10), 2);
    const juce::Rectangle<int> pastBar ((int) b.getX() + bar + 4, (int) b.getY() + 1, 6, 2);
    // Averages how far blue exceeds red along the first pixel row of the rectangle, so a faint bar
    // shows up against the panel even where no pixel comes near a pure theme colour.
    const auto tint = [&img] (juce::Rectangle<int> r) {
        int blue = 0;
        for (int x = r.getX(); x < r.getRight(); ++x)
            blue += img.getPixelAt (x, r.getY()).getBlue() - img.getPixelAt (x, r.getY()).getRed();
        return blue / juce::jmax (1, r.getWidth());
    };
    EXPECT_GT (tint (inBar), tint (pastBar) + 5);
}

TEST (ActionCardPaint, MotionDrawsEvenWithFlatRanges)
{
    LookRig look;
    ActionCard c (Kind::Motion, "t", "bass", "s");
    c.state = ActionCard::kKept;
    // Three points at the same beat with the same value make both spans zero. A painter that
    // scales by those spans must not divide by them unguarded, and the curve still has to appear
    // at the left edge.
    c.lanes = { { "pan", { { 2.0, 0.5, 0.0 }, { 2.0, 0.5, 0.0 }, { 2.0, 0.5, 0.0 } } } };
    const auto img = shot (c);
    const auto b = ActionCard::bodyArea (img.getBounds().toFloat());
    // The curve's band lies under the one-line list: bottom at y + 14 + 18.
    EXPECT_GT (countNear (img, { (int) b.getX() - 2, (int) b.getY() + 14, 8, 20 }, theme::good, 50), 0);
}

TEST (ActionCardPaint, SoundCardsShowKnobsOrNotesNeverBoth)
{
    LookRig look;
    ActionCard notes (Kind::Sound, "t", "bass", "s"), knobs (Kind::Sound, "t", "bass", "s");
    for (int i = 0; i < 16; ++i)
        notes.dots.push_back ({ (float) i, (float) (40 + i), 1.0f });
    notes.notesEnd = 16.0f;
    knobs.dots = notes.dots;
    knobs.notesEnd = 16.0f;
    knobs.params["cutoff"] = 2000.0f;
    const auto a = shot (notes), b = shot (knobs);
    const auto body = ActionCard::bodyArea (a.getBounds().toFloat()).toNearestInt();
    // Knobs carry the live accent; note dots do not.
    EXPECT_EQ (countNear (a, body, theme::accentB, 25), 0);
    EXPECT_GT (countNear (b, body, theme::accentB, 40), 0);
    // The dots are what tells the notes card from a bare face of the same height.
    ActionCard bare (Kind::Sound, "t", "bass", "s");
    // A sound card without dots would ask for 75 px and one with dots for 89, so the bare card is
    // forced to the taller size to let the two images be compared pixel by pixel.
    bare.setSize (320, a.getHeight());
    bare.lastTouch = bare.now() - 5000;
    juce::Image ref (juce::Image::ARGB, 320, a.getHeight(), true);
    {
        juce::Graphics g (ref);
        g.fillAll (theme::panel);
        bare.paintEntireComponent (g, true);
    }
    EXPECT_GT (differing (a, ref, body), 16);
}

TEST (ActionCardPaint, TheRailPaintsItsCardsFromTheBottom)
{
    LookRig look;
    ActionRail rail (ActionRail::left);
    rail.setSize (300, 600);
    Song song;
    for (int i = 0; i < 3; ++i)
        rail.addAction (Kind::Mix, "t", "track" + juce::String (i), "s", song).state = ActionCard::kKept;
    for (auto& c : rail.getCards())
        c->lastTouch = c->now() - 5000;
    juce::Image img (juce::Image::ARGB, 300, 600, true);
    {
        juce::Graphics g (img);
        g.fillAll (theme::panel);
        rail.paintEntireComponent (g, true);
    }
    // Three 73-px cards end 14 px above the bottom; above them the rail is bare.
    const int top = 600 - 14 - 3 * 73 - 2 * 10;
    EXPECT_EQ (bright (img, { 0, 0, 300, top - 2 }), 0);
    EXPECT_GT (countNear (img, { 0, top, 292, 3 * 73 + 20 }, theme::good, 40), 30); // their kept borders
    EXPECT_EQ (countNear (img, { 0, 600 - 12, 300, 12 }, theme::good, 40), 0);
}
