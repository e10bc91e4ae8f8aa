// The panel drawn into an image with staged meter levels: a few probed
// pixels (meter bars, clip lights, the lit mute button) and presses through
// the real mouse handlers. No whole-image comparison.

#include "mix/MixerPanel.h"

#include <commands/look/Theme.h>

#include <gtest/gtest.h>

using namespace veskdaw;
using namespace veskdaw::mix;

namespace
{
juce::MouseEvent mouse (juce::Component& c, juce::Point<int> pos, juce::Point<int> down,
                        juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    auto src = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (src, pos.toFloat(), mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, down.toFloat(), t, 1,
                             pos != down);
}

struct PanelRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    Song song;
    MixMeters meters;
    MixerPanel panel;
    std::vector<juce::String> calls;

    PanelRig()
    {
        for (auto name : { "kick", "snare", "bass" })
        {
            SongTrack t;
            t.name = name;
            song.tracks.push_back (t);
        }
        song.tracks[2].fx.push_back ({});
        song.buses.push_back ({ "verb", -3.0, {} });
        panel.song = &song;
        panel.meters = &meters;
        panel.meterTicks = false;
        panel.flagsOf = [] (int code) { return code == 1 ? 1 : code == 2 ? 2 : 0; };
        panel.actions().trackGain = [this] (int i, double db) { calls.push_back ("gain " + juce::String (i) + " " + juce::String (db, 1)); };
        panel.actions().openRack = [this] (int c) { calls.push_back ("rack " + juce::String (c)); };
        panel.setSize (1000, 560);
    }
    juce::Image shot() { return panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f); }
    Zones zones (int code) const
    {
        const auto l = panel.layout();
        const auto r = code >= 0 ? l.trackStrip (code) : code == masterCode ? l.masterStrip() : l.busStrip (busOfCode (code));
        return stripZones (r, code == masterCode);
    }
    // The meter column of a strip's fader zone, below its 7 px clip light.
    juce::Rectangle<int> meterBar (int code) const
    {
        const auto f = zones (code).fader;
        return { f.getRight() - 12, f.getY() + 9, 12, f.getHeight() - 9 };
    }
};

bool greenish (juce::Colour c) { return c.getGreen() > 120 && c.getGreen() > c.getRed() + 40; }
bool reddish (juce::Colour c) { return c.getRed() > 180 && c.getRed() > c.getGreen() + 60; }
bool dark (juce::Colour c) { return c.getBrightness() < 0.2f; }
} // namespace

TEST (MixerPanel, MetersLightByTheirLevelsAndTheClipLightByTheHeldValue)
{
    PanelRig rig;
    rig.meters.prepare (3, 1);
    rig.meters.stage (0, -0.01f);   // a clip: the held value passes -0.05
    rig.meters.stage (1, -100.0f);  // silence
    rig.meters.stage (busCode (0), -20.0f);
    rig.meters.stage (masterCode, -12.0f);
    const auto img = rig.shot();

    const auto bar0 = rig.meterBar (0), bar1 = rig.meterBar (1), barBus = rig.meterBar (busCode (0));
    const int low = bar0.getBottom() - 4;
    EXPECT_TRUE (greenish (img.getPixelAt (bar0.getCentreX(), low))) << img.getPixelAt (bar0.getCentreX(), low).toDisplayString (false);
    EXPECT_TRUE (dark (img.getPixelAt (bar1.getCentreX(), low)));
    EXPECT_TRUE (greenish (img.getPixelAt (barBus.getCentreX(), barBus.getBottom() - 4)));
    // -20 dB fills well under the top of the bus bar.
    EXPECT_TRUE (dark (img.getPixelAt (barBus.getCentreX(), barBus.getY() + 6)));

    const auto f0 = rig.zones (0).fader, f1 = rig.zones (1).fader;
    EXPECT_TRUE (reddish (img.getPixelAt (f0.getRight() - 6, f0.getY() + 3)));
    EXPECT_FALSE (reddish (img.getPixelAt (f1.getRight() - 6, f1.getY() + 3)));

    EXPECT_EQ (rig.panel.census(), "tracks=3 buses=1 master=1 shown=3 sw=100 lit=3 scroll=0");
}

TEST (MixerPanel, MuteAndSoloButtonsShowTheWindowsFlags)
{
    PanelRig rig;
    const auto img = rig.shot();
    auto buttonPixel = [&] (int code, bool solo) {
        const auto c = rig.zones (code).muteSolo.getCentre();
        return img.getPixelAt (solo ? c.x + 4 : c.x - 17, c.y + 3);
    };
    // Strip 1 is muted (orange M), strip 2 soloed (green S), strip 0 neither.
    EXPECT_GT (buttonPixel (1, false).getRed(), 150);
    EXPECT_LT (buttonPixel (0, false).getRed(), 90);
    EXPECT_TRUE (greenish (buttonPixel (2, true)));
    EXPECT_FALSE (greenish (buttonPixel (0, true)));
}

TEST (MixerPanel, PressesReachTheCallbacksThroughTheMouseHandlers)
{
    PanelRig rig;
    const auto f = rig.zones (0).fader;
    const juce::Point<int> top (f.getCentreX(), f.getY());
    rig.panel.mouseDown (mouse (rig.panel, top, top));
    rig.panel.mouseUp (mouse (rig.panel, top, top));
    ASSERT_EQ (rig.calls.size(), 1u);
    EXPECT_EQ (rig.calls.back(), "gain 0 6.0");

    const auto chips = rig.zones (2).inserts.getCentre();
    rig.panel.mouseDown (mouse (rig.panel, chips, chips));
    rig.panel.mouseUp (mouse (rig.panel, chips, chips));
    EXPECT_EQ (rig.calls.back(), "rack 2");
    EXPECT_EQ (rig.calls.size(), 2u); // and no level changed
}

TEST (MixerPanel, ThirtyTracksScrollAndPaintOnlyWhatShows)
{
    PanelRig rig;
    for (int i = 3; i < 30; ++i)
    {
        SongTrack t;
        t.name = "t" + juce::String (i);
        rig.song.tracks.push_back (t);
    }
    rig.panel.setSize (1220, 600);
    const auto l = rig.panel.layout();
    EXPECT_GT (l.overflow(), 0);
    rig.shot();
    EXPECT_EQ (rig.panel.heldMeters().size(), 32u); // 30 tracks, a bus, the master
    EXPECT_TRUE (rig.panel.census().contains ("scroll=1"));

    const auto t = l.thumb();
    rig.panel.mouseDown (mouse (rig.panel, t.getCentre(), t.getCentre()));
    rig.panel.mouseDrag (mouse (rig.panel, { t.getCentreX() + 5000, t.getCentreY() }, t.getCentre()));
    rig.panel.mouseUp (mouse (rig.panel, { t.getCentreX() + 5000, t.getCentreY() }, t.getCentre()));
    EXPECT_EQ (rig.panel.getScrollX(), l.maxScroll());
    EXPECT_TRUE (rig.calls.empty()); // the scroll bar moved no fader
}

TEST (MixerPanel, TheStillLayerIsRedrawnOnlyWhenWhatItShowsChanges)
{
    PanelRig rig;
    rig.shot();
    EXPECT_EQ (rig.panel.layerRenderCount(), 1);
    // Levels, faders and pans move over the kept layer.
    rig.song.tracks[0].gainDb = -12.0;
    rig.song.tracks[1].pan = 0.5;
    rig.meters.stage (0, -6.0f);
    const auto moved = rig.shot();
    EXPECT_EQ (rig.panel.layerRenderCount(), 1);
    // The cap follows the moved gain: its colour stripe sits at -12 dB.
    const auto f = rig.zones (0).fader.toFloat();
    const float capY = faderYOf (f, -12.0, false);
    const auto stripe = moved.getPixelAt ((int) f.getX() + 10, (int) capY);
    EXPECT_GT (stripe.getBrightness(), 0.3f);
    // A rename, a new effect or another size draws it again.
    rig.song.tracks[0].name = "kick 2";
    rig.shot();
    EXPECT_EQ (rig.panel.layerRenderCount(), 2);
    rig.song.tracks[1].fx.push_back ({});
    rig.shot();
    EXPECT_EQ (rig.panel.layerRenderCount(), 3);
    rig.panel.setSize (900, 500);
    rig.shot();
    EXPECT_EQ (rig.panel.layerRenderCount(), 4);
}

namespace
{
// Pixels (on a grid of every other one) where two pictures of the panel differ.
int differing (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); y += 2)
        for (int x = 0; x < a.getWidth(); x += 2)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y);
    return n;
}
} // namespace

TEST (MixerPanel, APreparedLayerIsTheOneTheFirstPaintWouldBuild)
{
    // Built on show: the first paint makes the layer.
    PanelRig cold;
    const auto built = cold.shot();
    // Made ahead while hidden: the first paint finds it kept and draws the same.
    PanelRig ahead;
    ahead.panel.setVisible (false);
    ahead.panel.prepareLayer();
    EXPECT_EQ (ahead.panel.layerRenderCount(), 1);
    ahead.panel.prepareLayer();
    EXPECT_EQ (ahead.panel.layerRenderCount(), 1) << "a kept layer is kept";
    ahead.panel.setVisible (true);
    const auto shown = ahead.shot();
    EXPECT_EQ (ahead.panel.layerRenderCount(), 1);
    EXPECT_EQ (differing (shown, built), 0);

    // The song changes after the preparation: the first paint shows the new
    // song, as a panel that never prepared does.
    PanelRig changed;
    changed.panel.prepareLayer();
    changed.song.tracks[1].name = "clap";
    changed.song.tracks[0].fx.push_back ({});
    changed.song.buses.clear();
    const auto after = changed.shot();
    EXPECT_EQ (changed.panel.layerRenderCount(), 2);
    PanelRig fresh;
    fresh.song = changed.song;
    EXPECT_EQ (differing (after, fresh.shot()), 0);
    EXPECT_GT (differing (after, built), 100) << "the new song differs from the old one";
}
