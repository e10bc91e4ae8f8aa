#pragma once
// An action rail: a narrow column of action cards that stacks from the
// bottom like a message list. Repeats of the same action on the same target
// fold into the newest card with a count; the rail holds at most 48 cards;
// selection cards (pinned) stand for the current selection; every visible
// card that is live, kept or a selection card has a jack for a patch cord.
//
// The left rail takes track cards, the right rail song-level cards (master,
// buses, song automation, analysis). The maths of placing the cards and
// finding the jacks are free functions below, so they are tested without
// the component.

#include "producer/ActionCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace veskdaw
{

// Where the cards of a rail go for a viewport of W x H viewed from viewY,
// with the content now contentH high.
struct RailPlacement
{
    std::vector<juce::Rectangle<int>> cards; // content coordinates, oldest first
    int contentWidth = 0, contentHeight = 0;
    bool followBottom = false;
    int viewY = 0;                           // the view position after placing
};
RailPlacement placeRailCards (int W, int H, int viewY, int contentH, int cardCount,
                              const std::function<int (int index, int width)>& heightOf);

// A card's jack in content coordinates: 4 px inside its left edge (left
// rail) or right edge (right rail), 12 px above its bottom.
juce::Point<int> railJackPoint (juce::Rectangle<int> card, bool leftRail);
// Whether a jack lies in the visible part of the content (4 px margins at the
// top and bottom of the view).
bool railJackVisible (juce::Point<int> jack, juce::Rectangle<int> view);

class ActionRail : public juce::Component
{
public:
    enum Side { left = 0, right = 1 };
    static constexpr int kMaxCards = 48;

    struct RailJack
    {
        ActionCard* card = nullptr;
        juce::String target;
        ActionCard::Kind kind = ActionCard::Kind::Devices;
        bool live = false, pinned = false;
    };

    explicit ActionRail (Side side, ActionCard::Clock clock = {});
    ~ActionRail() override;

    ActionCard& addAction (ActionCard::Kind kind, const juce::String& label, const juce::String& target,
                           const juce::String& summary, const Song& song);
    ActionCard& addEars (const juce::String& which, double peak, int clipped, double lufs);
    void setSelection (const Song& song, const std::vector<int>& selectedTracks);
    void showMaster (const Song& song, bool masterOrBusSelected);
    std::vector<RailJack> railJacks (int most) const;
    // Sets every live card to the verdict (0 settled, 1 kept, 2 passed).
    void freeze (int verdict);
    // The cards by their life: all of them, the producer's (not pinned to
    // the selection), the live ones waiting for a verdict, the kept ones.
    struct Counts
    {
        int all = 0, producers = 0, live = 0, kept = 0;
    };
    Counts counts() const;
    // Refreshes every live card from the song; lays out when one changed.
    void retargetLive (const Song& song);
    void layout();
    void resized() override;
    // One animation step: entrances and the pulse of live cards.
    void tick();

    Side getSide() const noexcept { return side; }
    const std::vector<std::unique_ptr<ActionCard>>& getCards() const noexcept { return cards; }
    juce::Component& getContent() noexcept { return content; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::uint32 now() const { return clock ? clock() : juce::Time::getMillisecondCounter(); }

private:
    void removePinned();

    const Side side;
    ActionCard::Clock clock;
    juce::Component content;
    juce::Viewport viewport;
    std::vector<std::unique_ptr<ActionCard>> cards;

    JUCE_DECLARE_NON_COPYABLE (ActionRail)
};

} // namespace veskdaw
