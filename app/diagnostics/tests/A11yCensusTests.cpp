// The accessibility census on a small tree: what counts as visible,
// interactive, named and focusable, and the unnamed lines.

#include "FakeHost.h"
#include "diagnostics/A11yCensus.h"
#include "diagnostics/SnapshotModes.h"

using namespace veskdaw;
using namespace veskdaw::testing;

namespace
{
struct Tree
{
    juce::Component root, panel, hiddenPanel;
    juce::TextButton play { "Play" }, icon, hiddenButton { "Hidden" }, hiddenInVisible { "Gone" }, tiny;
    juce::Slider slider;
    juce::Label label { {}, "just text" };
    juce::ComboBox key;
    juce::TextEditor prompt;

    Tree()
    {
        root.setBounds (0, 0, 400, 300);
        root.addAndMakeVisible (panel);
        panel.setBounds (0, 0, 400, 200);

        // Named by its text; wants focus.
        play.setWantsKeyboardFocus (true);
        panel.addAndMakeVisible (play);
        // An icon button: no title, no text, only a component name.
        icon.setButtonText ({});
        icon.setName ("metronome");
        icon.setWantsKeyboardFocus (false);
        panel.addAndMakeVisible (icon);
        // No title, no name: unnamed.
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setBounds (10, 20, 120, 24);
        slider.setWantsKeyboardFocus (true);
        panel.addAndMakeVisible (slider);
        // Not interactive.
        panel.addAndMakeVisible (label);
        // Hidden itself inside a visible panel.
        panel.addChildComponent (hiddenInVisible);
        // Visible with no size and no name: still counted.
        tiny.setButtonText ({});
        tiny.setWantsKeyboardFocus (false);
        tiny.setBounds (5, 6, 0, 0);
        panel.addAndMakeVisible (tiny);

        // A hidden panel: its visible button is walked but not counted.
        root.addChildComponent (hiddenPanel);
        hiddenPanel.addAndMakeVisible (hiddenButton);

        // Named by its title.
        key.setTitle ("Key");
        key.setWantsKeyboardFocus (true);
        root.addAndMakeVisible (key);
        prompt.setTitle ("Prompt");
        prompt.setWantsKeyboardFocus (true);
        root.addAndMakeVisible (prompt);
    }
};

int countBelow (const juce::Component& c)
{
    int n = 0;
    for (auto* child : c.getChildren())
        n += 1 + countBelow (*child);
    return n;
}
} // namespace

class A11y : public GuiTest
{
};

TEST_F (A11y, CountsVisibleControlsTheirNamesAndFocus)
{
    Tree t;
    const auto census = takeA11yCensus (t.root);
    EXPECT_EQ (census.walked, countBelow (t.root)) << "hidden parts and the controls' own children are walked too";
    EXPECT_GE (census.walked, 11);
    EXPECT_EQ (census.interactive, 6); // play, icon, slider, tiny, key, prompt
    EXPECT_EQ (census.named, 4);
    EXPECT_EQ (census.focusable, 4); // play, slider, key, prompt

    const auto text = census.text();
    const auto lines = juce::StringArray::fromLines (text);
    ASSERT_EQ (lines.size(), 3) << text;
    EXPECT_EQ (lines[0], "walked=" + juce::String (census.walked) + " interactive=6 named=4 unnamed=2 focusable=4");
    EXPECT_EQ (lines[1], "[a11y-unnamed] " + a11yTypeText (t.slider) + " @10 20 120 24");
    EXPECT_EQ (lines[2], "[a11y-unnamed] " + a11yTypeText (t.tiny) + " @5 6 0 0");
    EXPECT_EQ (a11yCensusDump (t.root), text);
}

TEST_F (A11y, NamesAndTypeTexts)
{
    juce::TextButton b ("Play");
    EXPECT_EQ (accessibleNameOf (b), "Play");
    b.setTitle ("Start playback");
    EXPECT_EQ (accessibleNameOf (b), "Start playback");
    juce::Slider s;
    EXPECT_EQ (accessibleNameOf (s), "");
    s.setName ("volume");
    EXPECT_EQ (accessibleNameOf (s), "volume");

    EXPECT_TRUE (isInteractiveControl (s));
    EXPECT_FALSE (isInteractiveControl (juce::Label()));
    // The mangled names lose their digits and capital N: N4juce6SliderE, N4juce10TextButtonE.
    EXPECT_EQ (a11yTypeText (s), "juceSliderE");
    EXPECT_EQ (a11yTypeText (b), "juceTextButtonE");
}

TEST_F (A11y, CensusModePrintsOneLineThenQuits)
{
    struct Host : FakeHost
    {
        juce::TextButton unnamed;
        Host()
        {
            unnamed.setBounds (1, 2, 3, 4);
            unnamed.setWantsKeyboardFocus (true);
            root.addAndMakeVisible (unnamed);
        }
    } host;
    Recorder rec;
    runA11yCensusMode (rec.context (&host, folder));
    ASSERT_EQ (rec.out.size(), 1);
    EXPECT_EQ (rec.out[0], "[a11y] walked=1 interactive=1 named=0 unnamed=1 focusable=1\n[a11y-unnamed] juceTextButtonE @1 2 3 4");
    EXPECT_EQ (rec.quits, 0);
    EXPECT_TRUE (runLoopUntil ([&] { return rec.quits == 1; }, 2000));
}
