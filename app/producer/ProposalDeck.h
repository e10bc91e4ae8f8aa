#pragma once
// The strip shown while a take streams or waits for a decision: a mode dot,
// the take's counts and per-track chips (or the loudness readout of the
// take's render), the surgical badge, the Explain, Audition, KEEP and PASS
// buttons, the take items bar under the header, and the PASS note box with
// four preset reasons. It owns its controls but no review state: the hub
// pushes the mode, the take and the review's controls into it and gets the
// presses back through the callbacks.

#include "producer/PropItemsBar.h"
#include "producer/SurgicalBadge.h"
#include "producer/TakeReview.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace veskdaw
{

class ProposalDeck : public juce::Component
{
public:
    using TakeChip = veskdaw::TakeChip;

    // The badge, the four buttons and the items bar join as hidden children.
    ProposalDeck();

    // The review's texts, visibility and enabled states on the buttons, the
    // take's items on the items bar, and the keeping sweep; then a relayout
    // when the deck shows, since buttons may have come or gone.
    void applyControls (const ReviewControls& c, const juce::StringArray& takeItems, const std::set<int>& droppedItems);

    SurgicalBadge& getBadge() noexcept { return badge; }
    juce::TextButton& getKeepButton() noexcept { return keepButton; }
    juce::TextButton& getPassButton() noexcept { return passButton; }
    juce::TextButton& getAuditionButton() noexcept { return auditionButton; }
    juce::TextButton& getExplainButton() noexcept { return explainButton; }
    PropItemsBar& getItemsBar() noexcept { return itemsBar; }
    const PropItemsBar& getItemsBar() const noexcept { return itemsBar; }

    void setMode (int m);
    // The deck follows the take review: its mode (0 gone: the take's chips
    // cleared) and the take's surgical verdict on the badge. True when the
    // deck comes or goes, or went: the window lays out again.
    bool followReview (int mode, const juce::var& surgicalVerdict);
    // The width the surgical badge asks for; the deck places it at that width
    // (capped) on every layout. 0: the badge's own width.
    void setBadgeWidth (int w) { badgeWanted = w; }
    void beginExit();
    void setTake (int added, int removed, int propChanges, const std::vector<TakeChip>& chips,
                  const juce::StringArray& sectionNames);
    void setTake (const DeckTake& d) { setTake (d.added, d.removed, d.propChanges, d.chips, d.sectionNames); }
    void clearTake();
    void setEars (double peakDb, int clipCount, double lufs);
    void staleEars();
    void armReject();
    void disarmReject();
    void pressPreset (int i);
    void startKeeping();
    void endKeeping();
    void tick();
    juce::String layoutTruth() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;
    // A click released at p: presses the preset there while the note box is open.
    void releaseAt (juce::Point<int> p);

    int getMode() const { return mode; }
    bool isExiting() const { return exiting; }
    // The deck takes room in the window while a take is streamed or pending,
    // and while it exits.
    bool takesRoom() const { return mode != 0 || exiting; }
    bool isRejectArmed() const { return rejectArmed; }
    bool isKeeping() const { return keeping; }
    // The loudness readout of the take: shown, gone stale, and its values.
    bool hasEars() const { return earsShown; }
    bool areEarsStale() const { return earsStale; }
    double earsLufs() const { return lufs; }
    int earsClips() const { return clipCount; }
    juce::String noteText() const { return noteBox.getText(); }
    juce::TextEditor& getNoteBox() { return noteBox; }
    const std::vector<juce::Rectangle<int>>& getPresetRects() const { return presetRects; }
    juce::Rectangle<int> getChipZone() const { return chipZone; }
    // The mode colour once any cross-fade has ended.
    static juce::Colour modeColour (int m);
    // The readout's colour for these values (before it goes stale).
    static juce::Colour earsColour (double peakDb, int clipCount);
    // The pills the chip zone shows, left to right: texts and rectangles.
    struct Pill { juce::String text; juce::Colour colour; juce::Rectangle<float> rect; };
    std::vector<Pill> pills() const;

    std::function<void (const juce::String&)> onReason;
    std::function<void()> onExited;
    // The presses of KEEP, PASS, Audition and Explain, and an item toggled on
    // the items bar.
    std::function<void()> onKeep, onPass, onAudition, onExplain;
    std::function<void (int)> onItemToggle;

    static bool instant();
    static const char* const presets[4];
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

private:
    void giveReason (const juce::String& text);
    void finishExit();
    juce::Colour currentModeColour (double t) const;

    SurgicalBadge badge;
    juce::TextButton auditionButton { "Audition: off" }, explainButton { "Explain" }, keepButton { "KEEP" },
        passButton { "PASS" };
    PropItemsBar itemsBar;
    juce::TextEditor noteBox;

    int badgeWanted = 0;
    int mode = 0, prevMode = 0;
    double modeChangedMs = -1.0e9, appearedMs = -1.0e9;
    bool exiting = false, exitNotified = false;
    double exitStartMs = 0.0;
    int added = 0, removed = 0, propChanges = 0;
    std::vector<TakeChip> chips;
    juce::StringArray sectionNames;
    float pulse = 0.0f;
    double pulseMs = -1.0e9;
    bool earsShown = false, earsStale = false;
    double earsSinceMs = -1.0e9, earsStaleSinceMs = -1.0e9;
    double peakDb = 0.0, lufs = 0.0;
    int clipCount = 0;
    bool rejectArmed = false;
    double armedMs = -1.0e9;
    bool keeping = false;
    double keepingMs = 0.0;
    std::vector<juce::Rectangle<int>> presetRects;
    juce::Rectangle<int> chipZone;
    bool ticked = false;
    int tickCount = 0;
    float lastAlpha = 1.0f;
};

} // namespace veskdaw
