#pragma once
// The framework's GUI side and the program's look and feel for the tests
// of this folder: one per test program, installed before any text is measured.

#include "commands/look/VeskLookAndFeel.h"

#include <gtest/gtest.h>

namespace looktest
{
class LookEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        laf = std::make_unique<VeskLookAndFeel>();
        VeskLookAndFeel::install (laf.get());
    }
    void TearDown() override
    {
        VeskLookAndFeel::install (nullptr);
        laf.reset();
        gui.reset();
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<VeskLookAndFeel> laf;
};

inline VeskLookAndFeel& look()
{
    return dynamic_cast<VeskLookAndFeel&> (juce::LookAndFeel::getDefaultLookAndFeel());
}

// Paints into a cleared image of the given size and returns it.
template <typename Fn>
juce::Image render (int w, int h, Fn&& fn, juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    juce::Graphics g (img);
    if (! background.isTransparent())
        g.fillAll (background);
    fn (g);
    return img;
}

inline int brightness (juce::Colour c)
{
    return (c.getRed() + c.getGreen() + c.getBlue()) / 3;
}
} // namespace looktest
