#pragma once
// The chat panel: the conversation with the producer, newest at the bottom,
// in a viewport that follows the newest message. The messages live in a
// ChatStore; this component paints them, turns clicks into the callbacks
// below and handles selection and copying. Message thread.

#include "ChatStore.h"

#include <commands/FrameTick.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>

namespace veskdaw
{

class ChatPanel : public juce::Component, public ChatKinds
{
public:
    using Msg = ChatMsg;
    static constexpr int kMaxMessages = ChatStore::kMaxMessages;

    // Click codes of the toggles: a show-all toggle is kToggleCode + message
    // index, a run header kRunCode + run index.
    static constexpr int kToggleCode = 1000;
    static constexpr int kRunCode = 100000;

    ChatPanel();
    ~ChatPanel() override;

    // ---- adding (see ChatStore)
    void add (int kind, juce::String text, juce::StringArray items = {});
    void addFinal (juce::String text);
    void streamText (juce::String text, bool thinking = false);
    juce::Component* addLive (std::unique_ptr<juce::Component> component, int height);
    void setLiveHeight (juce::Component* component, int height);
    void setProposalPeaks (std::vector<float> peaks);
    void setPeaksOn (int kind, std::vector<float> peaks);
    void clear();
    void toggleRun (int run);

    const std::deque<Msg>& messages() const noexcept { return store.messages(); }
    ChatStore& getStore() noexcept { return store; }

    // The header's right-hand text while idle ("12 skills - KG online").
    void setStatusText (const juce::String&);
    const juce::String& getStatusText() const noexcept { return subtitle; }

    // The producer was put to work from a control; never cleared.
    void setEngaged (bool);
    bool isEngaged() const noexcept { return store.engaged; }
    // The liveness check's verdict.
    void setOffline (bool);
    bool isOffline() const noexcept { return store.offline; }
    // The chat-first layout: no header, a floating status pill.
    void setBare (bool);
    bool isBare() const noexcept { return bare; }
    // Frames wanted now: the header, the ambient animation or a copy flash
    // moves, and the panel is visible.
    bool isAnimating() const;
    // The eased activity level of the ambient animation (0..1), and whether
    // the bare layout draws the animation now.
    float getGlow() const noexcept { return glow; }
    bool isAmbientDrawn() const;

    // The activity readout: "quiet 31s", "~10 tok/s", "..." or empty.
    juce::String pulseReadout() const;
    bool isPinned() const noexcept { return pinned; }
    bool isJumpPillShown() const;
    juce::Viewport& getViewport() noexcept;
    juce::Component& getContent() noexcept;

    // ---- selection and copying
    juce::String selectionText() const;
    bool copySelection();
    void selectAll();
    void clearSelection();
    void select (ChatSelPt anchor, ChatSelPt caret);
    // The whole conversation to the clipboard.
    void copyConversation();
    void copyMessage (int index);

    // ---- test drivers
    juce::String blindCensus() const;
    bool clickAction (int code);
    std::vector<int> hitCodes() const;

    // The action pill's family colour.
    static juce::Colour familyColour (const juce::String& family);
    // The dot colour of an action pill's track colour item ("#rrggbb", or
    // eight digits with alpha first; empty gives a neutral grey).
    static juce::Colour trackDotColour (const juce::String& item);
    // A small glyph for the family inside the area, in the colour.
    static void familyGlyph (juce::Graphics&, juce::Rectangle<float> area, const juce::String& family, juce::Colour colour);

    // ---- callbacks the hub installs
    std::function<void()> onChanged;
    std::function<void()> onAudition, onKeep, onPass, onPlayEars, onRetry;
    std::function<void (const juce::String&)> onStarter;
    std::function<void (int)> onDoor;
    std::function<void (const juce::String&)> onBlindPlay, onBlindPick;
    std::function<void (juce::Component*)> onLiveDropped;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

private:
    class Content;
    class PinViewport;
    class JumpPill;

    ChatStore store;
    juce::String subtitle;
    bool wasEngaged = false, bare = false, pinned = true;
    float glow = 0;
    juce::uint32 epochMs = 0;
    int tickCount = 0, bandSteps = 0;
    std::unique_ptr<JumpPill> jumpPill;
    std::unique_ptr<PinViewport> viewport;
    std::unique_ptr<Content> content;

    void syncContent();
    void viewScrolled();
    void jumpToLatest();
    void changed();
    // One animation step (24 a second): the header's glow and dots, the flash.
    void step();
    bool animating() const;
    void paintHeader (juce::Graphics&);

    FrameTick::Steps steps { 24 };
    FrameTick::Subscription frameTick;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChatPanel)
};

} // namespace veskdaw
