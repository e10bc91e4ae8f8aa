#pragma once
// The transport position display: the playhead as bar.beat.sixteenth and
// minutes, and a click-to-type field that jumps to a typed position.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TransportLCD : public juce::Component
{
public:
    TransportLCD();
    ~TransportLCD() override;

    std::function<juce::String()> textProvider;
    std::function<void (const juce::String&)> onCommit;

    bool isEditing() const noexcept { return editor != nullptr; }
    juce::TextEditor* getEditor() const noexcept { return editor.get(); }

    // Repaints when the text to show differs from the one last painted.
    void refresh();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

private:
    std::unique_ptr<juce::TextEditor> editor;
    juce::String painted;
    bool everPainted = false;
    juce::String shownText() const;
    void finish (bool commit);
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportLCD)
};
