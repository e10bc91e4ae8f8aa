#pragma once
// The frame every face sits in: a painted title bar that drags the window and
// a close box, above the face or editor it owns (in a scrolling viewport when
// the content is taller than 760 px); and the borderless window around it.
// Message thread only.

#include "Skin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace faces
{
class Chrome : public juce::Component
{
public:
    static constexpr int titleHeight = 34;
    static constexpr int tallest = 760;    // taller content scrolls
    static constexpr int minWidth = 330;

    Chrome (juce::Component* content, bool ownsContent, const Skin& skin, const juce::String& title,
            const juce::String& subtitle);
    ~Chrome() override;

    std::function<void()> onClose;

    juce::Component* getContent() const noexcept { return content; }
    bool scrolls() const noexcept { return viewport != nullptr; }
    // Hands the content back without deleting it (an editor moving to a new frame).
    juce::Component* releaseContent();
    static juce::Rectangle<int> closeBox (int width) { return { width - 30, 6, 22, 22 }; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    bool inClose (juce::Point<int> p) const { return closeBox (getWidth()).contains (p); }
    void sizeToContent();

    Skin skin;
    juce::String title, subtitle;
    juce::Component* content = nullptr;
    std::unique_ptr<juce::Viewport> viewport;
    bool ownsContent = true;
    bool closeHover = false;
    bool dragFromBar = false;
    juce::ComponentDragger dragger;
};

class FaceWindow : public juce::DocumentWindow
{
public:
    // Off the desktop (`onDesktop` false) the window is a plain component:
    // the window-less snapshot mode and tests under a display without a
    // window manager use it so.
    FaceWindow (const juce::String& name, juce::Colour background, Chrome* chrome, bool onDesktop = true);
    void closeButtonPressed() override { setVisible (false); }
    Chrome* getChrome() const { return dynamic_cast<Chrome*> (getContentComponent()); }
};
} // namespace faces
