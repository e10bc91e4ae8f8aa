// The hub's panels drawn from their kept images: what a frame from above
// reuses, and what every kind of repaint still re-renders.

#include "PanelFrames.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using veskdaw::PanelFrames;

namespace
{
// The counter rises when the panel is really rendered, not when its kept image is drawn. That
// difference is what the tests measure.
struct Panel : juce::Component
{
    int paints = 0;
    juce::Colour colour { juce::Colours::red };
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (colour);
    }
};

struct Hub : juce::Component
{
    int paints = 0;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::black);
    }
};

// The initialiser is the first member, so it is built before the components and destroyed after
// them. The two panels are declared after the hub and therefore go before it.
struct Frames : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component window; // the hub's parent, as the main window is
    Hub hub;
    Panel left, right;
    juce::Image image { juce::Image::ARGB, 200, 100, true };

    Frames()
    {
        window.setSize (200, 100);
        window.setVisible (true);
        window.addAndMakeVisible (hub);
        hub.setBounds (0, 0, 200, 100);
        hub.addAndMakeVisible (left);
        hub.addAndMakeVisible (right);
        left.setBounds (0, 0, 100, 100);
        right.setBounds (100, 0, 100, 100);
        // Installed once the panels are children with their bounds set, so the first frame below
        // has both to render.
        PanelFrames::install (hub).keep();
        frame(); // the first frame renders every panel
        // The first frame's renders are set aside, so a test counts from zero.
        left.paints = right.paints = hub.paints = 0;
    }
    // Runs before the members are destroyed, so the hub drops its kept images while both panels
    // still exist.
    ~Frames() override { hub.setCachedComponentImage (nullptr); }

    // One frame of the window, as the display asks for it.
    void frame()
    {
        juce::Graphics g (image);
        window.paintEntireComponent (g, false);
    }
    juce::Colour at (int x, int y) const { return image.getPixelAt (x, y); }
};
} // namespace

TEST_F (Frames, AFrameFromAboveDrawsThePanelsFromTheirImages)
{
    window.repaint();
    frame();
    EXPECT_EQ (hub.paints, 1) << "the hub itself keeps no image";
    EXPECT_EQ (left.paints, 0);
    EXPECT_EQ (right.paints, 0);
    EXPECT_EQ (at (50, 50), juce::Colours::red);
    EXPECT_EQ (at (150, 50), juce::Colours::red);
    EXPECT_EQ (&PanelFrames::install (hub), PanelFrames::of (hub)) << "installing twice keeps one";
}

TEST_F (Frames, EveryRepaintBelowTheWindowStillReRendersWhatItCovers)
{
    // The last two numbers are the renders expected of the left and the right panel.
    struct Case
    {
        const char* what;
        std::function<void (Frames&)> repaint;
        int left, right;
    };
    // The panels meet at x = 100. An area from 110 to 130 lies in the right one alone, while 90 to
    // 110 covers ten pixels of both.
    const std::vector<Case> cases {
        { "the hub whole", [] (Frames& f) { f.hub.repaint(); }, 1, 1 },
        { "an area of the hub over one panel", [] (Frames& f) { f.hub.repaint (110, 10, 20, 20); }, 0, 1 },
        { "an area of the hub over both", [] (Frames& f) { f.hub.repaint (90, 10, 20, 20); }, 1, 1 },
        { "a panel's own repaint", [] (Frames& f) { f.left.repaint(); }, 1, 0 },
    };
    for (const auto& c : cases)
    {
        left.paints = right.paints = 0;
        c.repaint (*this);
        frame();
        EXPECT_EQ (left.paints, c.left) << c.what;
        EXPECT_EQ (right.paints, c.right) << c.what;
    }
    // what a repaint re-renders shows its new state
    right.colour = juce::Colours::blue;
    // The colour was set directly, with no repaint from the panel itself. This single pixel of the
    // hub must be enough to have the panel rendered again.
    hub.repaint (150, 50, 1, 1);
    frame();
    EXPECT_EQ (at (150, 50), juce::Colours::blue);
}

TEST_F (Frames, HiddenPanelsLetTheirImagesGoAndComeBackWhole)
{
    right.colour = juce::Colours::green; // changed while hidden, unseen
    right.setVisible (false);
    // Called while the panel is hidden, which is when its image is to be let go. The black below
    // is the hub's own fill showing through.
    PanelFrames::of (hub)->keep();
    frame();
    EXPECT_EQ (at (150, 50), juce::Colours::black);
    right.setVisible (true);
    right.paints = 0;
    frame();
    // Exactly one render: the old red image must not come back, and the panel must not be drawn
    // twice in the frame.
    EXPECT_EQ (right.paints, 1);
    EXPECT_EQ (at (150, 50), juce::Colours::green);
}
