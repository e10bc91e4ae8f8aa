/*
 * Stacks action cards in a scrolling column, oldest on top, and keeps them placed, animated and
 * matched to the song. Actions enter through addAction, which updates the newest card or appends
 * one and then calls layout; selection and master cards take the same path and are marked as
 * pinned afterwards. A card's state decides what later calls do to it: freeze and retargetLive
 * touch live cards, and railJacks passes over settled and passed ones. The animation moves only
 * while tick is called repeatedly.
 */
#include "producer/ActionRail.h"

#include <cmath>

namespace veskdaw
{

RailPlacement placeRailCards (int W, int H, int viewY, int contentH, int n,
                              const std::function<int (int, int)>& heightOf)
{
    RailPlacement out;
    // The old content height and view position decide this, before the new cards are measured, so
    // a reader who scrolled up is left there. With contentH 500 and H 300, viewY 130 follows (430
    // >= 420) and viewY 110 does not.
    out.followBottom = contentH <= H || viewY + H >= contentH - 80;
    out.contentWidth = juce::jmax (68, W);
    const int w = out.contentWidth - 8;
    std::vector<int> heights ((size_t) juce::jmax (0, n));
    int total = 0;
    for (int i = 0; i < n; ++i)
    {
        heights[(size_t) i] = heightOf (i, w);
        total += heights[(size_t) i] + 10;
    }
    // A short stack is pushed down to the bottom, a tall one starts at 4 and overflows. Two 50 px
    // cards make total 120: with H 300 they sit at 176 and 236; with H 100 they sit at 4 and 64,
    // the content grows to 124 and a following view moves to 24.
    int y = juce::jmax (4, H - total - 4);
    for (int i = 0; i < n; ++i)
    {
        out.cards.push_back ({ 0, y, w, heights[(size_t) i] });
        y += heights[(size_t) i] + 10;
    }
    out.contentHeight = juce::jmax (H, y);
    out.viewY = out.followBottom ? juce::jmax (0, out.contentHeight - H) : viewY;
    return out;
}

juce::Point<int> railJackPoint (juce::Rectangle<int> card, bool leftRail)
{
    return { leftRail ? card.getX() + 4 : card.getRight() - 4, card.getBottom() - 12 };
}

bool railJackVisible (juce::Point<int> p, juce::Rectangle<int> v)
{
    // Both ranges exclude their far end: a view at y 0 and 100 high accepts y from 4 to 95, and
    // one of 8 px or less accepts none.
    return v.getX() <= p.x && p.x < v.getX() + juce::jmax (0, v.getWidth()) && v.getY() + 4 <= p.y
           && p.y < v.getY() + 4 + juce::jmax (0, v.getHeight() - 8);
}

ActionRail::ActionRail (Side s, ActionCard::Clock c) : side (s), clock (std::move (c))
{
    // The false keeps ownership here: content is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (4);
    addAndMakeVisible (viewport);
    setTitle (side == left ? "Track actions" : "Song actions");
}

ActionRail::~ActionRail()
{
    while (! cards.empty())
        cards.pop_back();
}

ActionCard& ActionRail::addAction (ActionCard::Kind kind, const juce::String& label, const juce::String& target,
                                   const juce::String& summary, const Song& song)
{
    if (! cards.empty())
    {
        auto& last = *cards.back();
        // Only the newest card is compared, so actions A, B, A make three cards. The state test
        // keeps selection cards and those with a verdict from absorbing a new action.
        if (last.state == ActionCard::kLive && last.kind == kind && last.label == label && last.target == target)
        {
            ++last.count;
            if (summary.isNotEmpty())
                last.summary = summary;
            last.lastTouch = now();
            last.repaint();
            last.retarget (song);
            layout();
            return last;
        }
    }
    cards.push_back (std::make_unique<ActionCard> (kind, label, target, summary, clock));
    auto& card = *cards.back();
    content.addAndMakeVisible (card);
    card.retarget (song);
    if ((int) cards.size() > kMaxCards)
    {
        // The new card is at the back and held by pointer, so dropping the front one leaves the
        // returned reference valid. Pinned cards count towards the limit too.
        content.removeChildComponent (cards.front().get());
        cards.erase (cards.begin());
    }
    layout();
    card.entranceDx = side == left ? 46.0f : -46.0f;
    card.entranceStart = now();
    if (card.isShowing())
        card.applyEntrance();
    return card;
}

ActionCard& ActionRail::addEars (const juce::String& which, double peak, int clipped, double lufs)
{
    // A repeat on the same target may return the folded card, whose figures are then overwritten
    // with the latest ones.
    auto& card = addAction (ActionCard::Kind::Ears, "analyze", which, {}, Song {});
    card.earsWhich = which;
    card.earsPeak = peak;
    card.earsClipped = clipped;
    card.earsLufs = lufs;
    card.repaint();
    return card;
}

void ActionRail::removePinned()
{
    // Runs backwards because erase shifts the later cards down. Callers lay out afterwards.
    for (int i = (int) cards.size() - 1; i >= 0; --i)
        if (cards[(size_t) i]->pinned)
        {
            content.removeChildComponent (cards[(size_t) i].get());
            cards.erase (cards.begin() + i);
        }
}

void ActionRail::setSelection (const Song& song, const std::vector<int>& selected)
{
    removePinned();
    if (side == left)
        for (int index : selected)
        {
            if (index < 0 || index >= (int) song.tracks.size())
                continue;
            const auto& t = song.tracks[(size_t) index];
            const bool voice = t.fx.empty();
            auto& card = addAction (voice ? ActionCard::Kind::Sound : ActionCard::Kind::Devices, "selected", t.name,
                                    voice ? "selected voice" : "selected rack", song);
            card.pinned = true;
            // Leaving the live state stops this card from folding, so two selected tracks with the
            // same name still get a card each.
            card.state = ActionCard::kSelection;
            card.repaint();
        }
    layout();
}

void ActionRail::showMaster (const Song& song, bool masterOrBusSelected)
{
    removePinned();
    if (masterOrBusSelected && side == right)
    {
        auto pin = [this] (ActionCard& card) {
            card.pinned = true;
            card.state = ActionCard::kSelection;
            card.repaint();
        };
        pin (addAction (ActionCard::Kind::Master, "selected", "master", "selected chain", song));
        if (! song.buses.empty())
            pin (addAction (ActionCard::Kind::Buses, "selected", "buses", "returns", song));
    }
    layout();
}

std::vector<ActionRail::RailJack> ActionRail::railJacks (int most) const
{
    std::vector<RailJack> out;
    const auto view = viewport.getViewArea();
    // Newest first, so the limit leaves out the oldest jacks. The card pointers handed out do not
    // own their cards and last only until the card is removed.
    for (auto it = cards.rbegin(); it != cards.rend() && (int) out.size() < most; ++it)
    {
        auto& c = **it;
        if (c.state == ActionCard::kSettled || c.state == ActionCard::kPassed)
            continue;
        if (! railJackVisible (railJackPoint (c.getBounds(), side == left), view))
            continue;
        out.push_back ({ &c, c.target, c.kind, c.state == ActionCard::kLive, c.pinned });
    }
    return out;
}

ActionRail::Counts ActionRail::counts() const
{
    Counts c;
    for (const auto& card : cards)
    {
        ++c.all;
        c.producers += card->pinned ? 0 : 1;
        c.live += card->state == ActionCard::kLive ? 1 : 0;
        c.kept += card->state == ActionCard::kKept ? 1 : 0;
    }
    return c;
}

void ActionRail::freeze (int verdict)
{
    for (auto& c : cards)
        if (c->state == ActionCard::kLive)
        {
            c->state = verdict;
            c->repaint();
        }
}

void ActionRail::retargetLive (const Song& song)
{
    bool any = false;
    // retarget stands before the || so that it still runs for each live card once any is true.
    for (auto& c : cards)
        if (c->state == ActionCard::kLive)
            any = c->retarget (song) || any;
    if (any)
        layout();
}

void ActionRail::layout()
{
    const int W = viewport.getWidth();
    const int H = viewport.getHeight();
    const auto placed = placeRailCards (W, H, viewport.getViewPositionY(), content.getHeight(), (int) cards.size(),
                                        [this] (int i, int w) { return cards[(size_t) i]->preferredHeight (w); });
    for (size_t i = 0; i < cards.size(); ++i)
        cards[i]->setBounds (placed.cards[i]);
    // The size comes before the position, because the viewport limits its position to the content
    // it has at that moment.
    content.setSize (placed.contentWidth, placed.contentHeight);
    if (placed.followBottom)
        viewport.setViewPosition (0, placed.viewY);
}

void ActionRail::resized()
{
    viewport.setBounds (getLocalBounds());
    layout();
}

void ActionRail::tick()
{
    if (! isShowing())
        return;
    const auto t = now();
    const float twoPi = juce::MathConstants<float>::twoPi;
    for (auto& c : cards)
    {
        if (! c->isShowing())
            continue;
        if (t - c->entranceStart <= 429)
            c->applyEntrance();
        // The pulse rests 45 seconds after the last touch, and a folded repeat starts it again.
        if (c->state == ActionCard::kLive && t - c->lastTouch <= 45000)
        {
            c->spin += 0.05f;
            if (c->spin > twoPi)
                c->spin -= twoPi;
            c->repaint();
        }
    }
}

} // namespace veskdaw
