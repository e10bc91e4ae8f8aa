#pragma once
// The program's one look and feel: every framework widget drawn in the theme's
// palette, special looks by component ID (buttons "mute", "solo", "keycap",
// "primary", "danger", "confirm"; labels "sevenseg"), and the embedded
// typefaces behind the theme's font makers.
//
// Install it with VeskLookAndFeel::install before anything measures text, and
// uninstall it (install (nullptr)) before it is destroyed.

#include <juce_gui_basics/juce_gui_basics.h>

class VeskLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VeskLookAndFeel();
    ~VeskLookAndFeel() override;

    // Makes laf the framework's default look and feel (nullptr restores the
    // framework's own) and drops typefaces resolved under the previous one.
    static void install (VeskLookAndFeel* laf);

    // The embedded typefaces (null when a face could not be created).
    struct Faces
    {
        juce::Typeface::Ptr sans, sansBold, mono, monoBold;
    };
    static const Faces& faces();

    // A "sevenseg" label's inner split: digits width and caption width.
    struct SevenSegColumns
    {
        float digits = 0, caption = 0;
    };
    static SevenSegColumns sevenSegColumns (float labelWidth);

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool over, bool down) override;
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool over,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool over, bool down) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool separator, bool active,
                            bool highlighted, bool ticked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcut, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& name) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool separator, int standardHeight, int& width,
                                    int& height) override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool over, juce::MenuBarComponent&) override;
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& text) override;
    void drawMenuBarItem (juce::Graphics&, int width, int height, int itemIndex, const juce::String& text,
                          bool over, bool open, bool overBar, juce::MenuBarComponent&) override;
    int getPopupMenuBorderSize() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float pos, float minPos,
                           float maxPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float pos, float startAngle,
                           float endAngle, juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> pointer,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // A caret that blinks only while its editor has the keyboard focus.
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;

    juce::TextLayout layoutTooltipText (const juce::String& text) const;
};
