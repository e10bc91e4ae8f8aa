// The save chip: what it shows and draws, and that a click or key saves and
// flashes.

#include "commands/SaveChip.h"

#include <gtest/gtest.h>

#include <functional>

using veskdaw::SaveChip;

namespace
{
// Calls paint() directly, with no window needed. The image starts fully transparent and has the
// chip's current size, so a pixel the chip leaves alone reads back with alpha 0.
juce::Colour pixelAt (SaveChip& chip, int x, int y)
{
    juce::Image img (juce::Image::ARGB, chip.getWidth(), chip.getHeight(), true);
    juce::Graphics g (img);
    chip.paint (g);
    return img.getPixelAt (x, y);
}
} // namespace

TEST (SaveChipView, DotAndTextFollowTheAutosaveState)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SaveChip chip;
    chip.setSize (60, 18);
    chip.look.inset = juce::Colours::black;
    chip.look.warn = juce::Colours::red;
    chip.look.good = juce::Colours::lime;

    // No callbacks: not dirty, no time elapsed.
    EXPECT_EQ (chip.currentText(), "saved");
    // Captured by reference, so changing this variable later changes the chip's state without
    // setting a new callback.
    bool dirty = true;
    chip.isDirty = [&] { return dirty; };
    EXPECT_EQ (chip.currentText(), "1s") << "without a countdown the chip shows 1s";
    chip.countdownTicks = [] { return 45; };
    EXPECT_EQ (chip.currentText(), "2s");
    // Halfway down the 18 pixel high chip, on the dot. Limits are compared instead of exact
    // colours, which leaves room for blending at its edge.
    const auto hot = pixelAt (chip, 7, 9);
    EXPECT_GT (hot.getRed(), 200);
    EXPECT_LT (hot.getGreen(), 60);

    dirty = false;
    // 150000 ms is two and a half minutes, shown as whole minutes: "2m". The counter is unsigned,
    // so if it is still below 150000 the subtraction wraps, and now minus saved comes out right
    // all the same.
    const auto saved = juce::Time::getMillisecondCounter() - 150000u;
    chip.lastSaveMs = [=] { return saved; };
    EXPECT_EQ (chip.currentText(), "2m");
    const auto calm = pixelAt (chip, 7, 9);
    EXPECT_GT (calm.getGreen(), 100);
    EXPECT_LT (calm.getRed(), 60);

    // Too narrow a chip draws nothing at all.
    chip.setSize (7, 18);
    EXPECT_EQ (pixelAt (chip, 3, 9).getAlpha(), 0);
}

// The top bar asks the chip every half second; it repaints only when what it
// shows changed: the text (a minute passed, an edit), the dot, the flash.
TEST (SaveChipView, RepaintsOnlyWhatChanged)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SaveChip chip;
    chip.setSize (60, 18);
    auto saved = juce::Time::getMillisecondCounter();
    chip.lastSaveMs = [&] { return saved; };
    // Nothing has been shown yet, so there is nothing to be current with; the snapshot below
    // paints the chip and makes it so.
    EXPECT_FALSE (chip.shownIsCurrent()) << "never painted";
    (void) chip.createComponentSnapshot (chip.getLocalBounds());
    EXPECT_TRUE (chip.shownIsCurrent());

    struct Step { const char* what; std::function<void()> change; };
    bool dirty = false;
    chip.isDirty = [&] { return dirty; };
    // The order matters: the steps share saved and dirty, and each starts from what the step
    // before painted. The first moves the save 61 seconds back, just past a minute, and the third
    // undoes both changes. The last needs the flash painted first, or its end would change
    // nothing.
    const Step steps[] = {
        { "a minute since the save", [&] { saved -= 61000u; } },
        { "an edit pending", [&] { dirty = true; } },
        { "saved again", [&] { dirty = false; saved = juce::Time::getMillisecondCounter(); } },
        { "the flash", [&] { chip.flashUntilMs = (juce::int32) (juce::Time::getMillisecondCounter() + 700u); } },
        { "the flash over", [&] { chip.flashUntilMs = (juce::int32) (juce::Time::getMillisecondCounter() - 1u); } },
    };
    for (const auto& s : steps)
    {
        s.change();
        EXPECT_FALSE (chip.shownIsCurrent()) << s.what;
        (void) chip.createComponentSnapshot (chip.getLocalBounds());
        EXPECT_TRUE (chip.shownIsCurrent()) << s.what;
    }
}

TEST (SaveChipView, ClickSpaceAndReturnSaveAndFlash)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SaveChip chip;
    int saves = 0;
    chip.onSaveNow = [&] { ++saves; };
    EXPECT_EQ (chip.flashUntilMs, 0);

    // Read before the keys, it gives the lower bound for the flash's end; the counter read after
    // them gives the upper one, so the check holds however slowly the test runs.
    const auto before = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (chip.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (chip.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // A key the chip does not use returns false and saves nothing, so the count stays at 2.
    EXPECT_FALSE (chip.keyPressed (juce::KeyPress ('s')));
    EXPECT_EQ (saves, 2);
    // The field is signed while the millisecond counter is unsigned; the cast back lets the two be
    // compared.
    const auto until = (juce::uint32) chip.flashUntilMs;
    EXPECT_GE (until, before + 700u);
    EXPECT_LE (until, juce::Time::getMillisecondCounter() + 700u);

    EXPECT_EQ (chip.getTitle(), "Save state");
    EXPECT_TRUE (chip.getWantsKeyboardFocus());
    EXPECT_EQ (chip.getTooltip(), "autosaves after edits pause - journal guards crashes - click to save now");

    chip.onSaveNow = nullptr; // a chip without a save callback still flashes
    // Back to the starting value, so a nonzero end below can only come from this key press.
    chip.flashUntilMs = 0;
    EXPECT_TRUE (chip.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_NE (chip.flashUntilMs, 0);
}
