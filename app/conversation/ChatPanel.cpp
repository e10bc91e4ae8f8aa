/*
 * Shows the conversation as a scrolling column of painted messages and turns clicks, drags and
 * keys on it into callbacks, selections and clipboard text. The store holds and measures the
 * messages; its onSync leads to syncContent, which sizes the content, places live child components
 * and keeps the view at the bottom while pinned. Painting the content also records each message's
 * position and rebuilds the list of clickable areas, so the mouse code works from what the last
 * paint left behind. A shared frame tick drives step(), which moves the glow, refreshes the header
 * and ends the copy notices. With bare set, the header gives way to a floating status pill and
 * ambient drawing laid over the children.
 */
#include "ChatPanel.h"

#include "ChatLayout.h"
#include "CosmoScore.h"

#include <commands/look/Theme.h>
#include <commands/look/TrackColour.h>

namespace veskdaw
{

namespace
{
// The notice is drawn for 1100 ms, but step() keeps repainting until 1300 ms have passed. The 200
// ms between them leave room for a repaint that no longer draws the notice; with equal values the
// last one could stay on screen.
constexpr juce::uint32 kFlashShowMs = 1100, kFlashEndMs = 1300;
} // namespace

// Accepts hex with or without '#'. Six digits get an opaque alpha, so "#3fa7ff" is read as
// "ff3fa7ff"; an empty string gives an opaque grey. Other lengths are parsed as they stand, which
// lets eight digits carry their own alpha.
juce::Colour ChatPanel::trackDotColour (const juce::String& item)
{
    auto c = item.removeCharacters ("#");
    if (c.isEmpty())
        c = "ff5d6478";
    else if (c.length() == 6)
        c = "ff" + c;
    return juce::Colour ((juce::uint32) c.getHexValue64());
}

namespace
{

// Needs m.textX and m.textY set first, since run x and line y are offsets from that origin. The
// box is 3 pixels wider than the measured run so that rounding in the width does not cut its last
// glyph.
void drawRuns (juce::Graphics& g, const ChatMsg& m)
{
    for (const auto& l : m.lines)
        for (const auto& r : l.runs)
        {
            g.setFont (r.font);
            g.setColour (r.colour);
            g.drawText (r.text, juce::Rectangle<float> (m.textX + r.x, m.textY + l.y, r.w + 3.0f, l.h),
                        juce::Justification::centredLeft, false);
        }
}

// Three dots, one of them bright, moving on every 250 ms for a cycle of 750 ms. At ms = 600, 600 /
// 250 is 2, so the third dot is lit. x0 is the left edge of the first dot and cy their common
// centre line.
void dots (juce::Graphics& g, float x0, float step, float cy, juce::Colour tone, juce::uint32 ms)
{
    const int active = (int) ((ms / 250) % 3);
    for (int k = 0; k < 3; ++k)
    {
        g.setColour (tone.withAlpha (k == active ? 0.95f : 0.3f));
        g.fillEllipse (x0 + step * (float) k, cy - 2.0f, 4.0f, 4.0f);
    }
}
} // namespace

// Families without a case of their own, such as "notes", "track", "song" and "vocal", take the
// plain accent, as does an unknown name. paintAction uses the result for the chip's fill, edge,
// tool name and glyph.
juce::Colour ChatPanel::familyColour (const juce::String& f)
{
    if (f == "fx" || f == "sound" || f == "dj" || f == "jam")
        return theme::accentB;
    if (f == "master")
        return theme::good;
    if (f == "render")
        return theme::warn;
    if (f == "ears")
        return theme::meterHi;
    if (f == "read")
        return theme::textMute;
    return theme::accent;
}

// Positions are fractions of the box, so a glyph scales with it, while stroke widths and most
// corner radii stay fixed in pixels. A family without a shape here falls through to the spark, so
// a new family still draws something.
void ChatPanel::familyGlyph (juce::Graphics& g, juce::Rectangle<float> a, const juce::String& f, juce::Colour colour)
{
    const auto c = colour.withAlpha (0.95f);
    g.setColour (c);
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    if (f == "fx")
    {
        g.drawEllipse (a.reduced (1.0f), 1.2f);
        g.drawLine (a.getCentreX(), a.getCentreY(), x + 0.76f * w, y + 0.2f * h, 1.3f);
    }
    else if (f == "master")
    {
        g.fillRoundedRectangle (x, y + 0.15f * h, 0.55f * w, 0.28f * h, 1.0f);
        g.fillRoundedRectangle (x + 0.62f * w, y + 0.15f * h, 0.38f * w, 0.28f * h, 1.0f);
        g.fillRoundedRectangle (x, y + 0.55f * h, 0.38f * w, 0.28f * h, 1.0f);
        g.fillRoundedRectangle (x + 0.45f * w, y + 0.55f * h, 0.55f * w, 0.28f * h, 1.0f);
    }
    else if (f == "notes")
    {
        g.fillRoundedRectangle (x, y + 0.16f * h, 0.62f * w, 0.3f * h, 1.5f);
        g.fillRoundedRectangle (x + 0.3f * w, y + 0.56f * h, 0.62f * w, 0.3f * h, 1.5f);
    }
    else if (f == "track")
    {
        g.drawLine (a.getCentreX(), y, a.getCentreX(), y + h, 1.0f);
        g.fillRect (x + 0.18f * w, y + 0.38f * h, 0.64f * w, 0.26f * h);
    }
    else if (f == "song")
    {
        g.fillRect (x, y + 0.12f * h, 0.9f * w, 0.18f * h);
        g.fillRect (x, y + 0.42f * h, 0.6f * w, 0.18f * h);
        g.fillRect (x, y + 0.72f * h, 0.75f * w, 0.18f * h);
    }
    else if (f == "render")
    {
        g.drawLine (a.getCentreX(), y, a.getCentreX(), y + 0.58f * h, 1.3f);
        juce::Path t;
        t.addTriangle (a.getCentreX() - 0.22f * w, y + 0.45f * h, a.getCentreX() + 0.22f * w, y + 0.45f * h, a.getCentreX(), y + 0.72f * h);
        g.fillPath (t);
        g.fillRect (x, y + h - 0.16f * h, w, 0.13f * h);
    }
    else if (f == "ears")
    {
        g.fillRoundedRectangle (x + 0.06f * w, y + h - 0.55f * h, 0.2f * w, 0.55f * h, 1.0f);
        g.fillRoundedRectangle (x + 0.4f * w, y + h - 0.9f * h, 0.2f * w, 0.9f * h, 1.0f);
        g.fillRoundedRectangle (x + 0.74f * w, y + h - 0.7f * h, 0.2f * w, 0.7f * h, 1.0f);
    }
    else if (f == "sound")
    {
        juce::Path p;
        p.startNewSubPath (x, a.getCentreY());
        p.quadraticTo (x + 0.25f * w, y, a.getCentreX(), a.getCentreY());
        p.quadraticTo (x + 0.75f * w, y + h, x + w, a.getCentreY());
        g.strokePath (p, juce::PathStrokeType (1.3f));
    }
    else if (f == "vocal")
    {
        g.fillRoundedRectangle (a.getCentreX() - 0.18f * w, y, 0.36f * w, 0.52f * h, 0.18f * w);
        g.drawLine (a.getCentreX(), y + 0.52f * h, a.getCentreX(), y + 0.9f * h, 1.0f);
        g.drawLine (a.getCentreX() - 0.25f * w, y + 0.9f * h, a.getCentreX() + 0.25f * w, y + 0.9f * h, 1.0f);
    }
    else if (f == "dj")
    {
        g.drawEllipse (x, y + 0.2f * h, 0.55f * w, 0.55f * h, 1.0f);
        g.drawEllipse (x + 0.45f * w, y + 0.25f * h, 0.55f * w, 0.55f * h, 1.0f);
    }
    else
        theme::spark (g, a.reduced (1.0f), c);
}

//==============================================================================
class ChatPanel::PinViewport : public juce::Viewport
{
public:
    // Set once by the panel's constructor and leads to viewScrolled(), which decides whether the
    // view still follows the newest message.
    std::function<void()> onScrolled;
    // Raised around scrolls and resizes the panel makes itself. Without it, those would reach
    // viewScrolled() and could change the pinned state as if the user had scrolled.
    bool suppress = false;

    // The viewport calls this for moves from any source, including setBounds and setViewPosition,
    // which is why the flag has to be tested here and not at the scroll bar.
    void visibleAreaChanged (const juce::Rectangle<int>&) override
    {
        if (! suppress && onScrolled)
            onScrolled();
    }
};

// The button that appears when the user has scrolled away from the end. The panel shows and hides
// it together with changes to pinned, and its click goes to jumpToLatest().
class ChatPanel::JumpPill : public juce::Button
{
public:
    JumpPill() : juce::Button ("latest") {}

    void paintButton (juce::Graphics& g, bool over, bool) override
    {
        const auto r = getLocalBounds().toFloat();
        g.setColour (theme::panel.withAlpha (over ? 0.94f : 0.8f));
        g.fillRoundedRectangle (r, 11.0f);
        g.setColour (theme::accent.withAlpha (over ? 0.85f : 0.5f));
        g.drawRoundedRectangle (r.reduced (0.5f), 11.0f, 1.0f);
        g.setColour (theme::text.withAlpha (0.92f));
        g.setFont (theme::caps (8.5f));
        g.drawText (juce::String::fromUTF8 ("\xe2\x86\x93") + "  LATEST", r, juce::Justification::centred, false);
    }
};

//==============================================================================
class ChatPanel::Content : public juce::Component
{
public:
    // One clickable area of the last paint, in content coordinates. The code alone says what a
    // click does; act() maps it to a callback, and the painters compare it with hover to draw the
    // highlight.
    struct Hit
    {
        juce::Rectangle<float> area;
        int code;
    };

    // Keyboard focus is needed for keyPressed() to receive copy, select all and escape;
    // mouseDown() then grabs it on each press.
    explicit Content (ChatPanel& p) : owner (p)
    {
        setWantsKeyboardFocus (true);
        setTitle ("Conversation");
    }

    ChatPanel& owner;
    // The empty room above the messages, computed by syncContent(). paint() and syncContent() both
    // start their running y from it, so painted messages and live child components line up.
    float topGap = 0;
    // Emptied at the start of paint() and refilled by the painters. Hit tests, clickAction() and
    // hitCodes() read it, so they know nothing about a button until it has been painted.
    std::vector<Hit> hits;
    // Which notice is showing: -1 for none, -2 for the one at the top of the visible area,
    // otherwise the index of the message that gets a "copied" badge.
    int flashIndex = -1;
    juce::uint32 flashMs = 0;
    // Shown only by the notice at the top (-2); the badge on a message has its own fixed wording.
    juce::String flashText { "copied" };
    // The hit code under the pointer, or -1. Painters read it, so a hover change shows up at the
    // next repaint.
    int hover = -1;
    // The two ends of the selection. The anchor stays where the drag began and the caret follows
    // the pointer, so the caret may come before the anchor; code that needs an order has to sort
    // them, as paintSelection() does.
    ChatSelPt anchor, caret;
    // selecting is set by a single press on text and allows mouseDrag() to move the caret. dragged
    // records that a move followed, which lets mouseUp() tell a finished selection from a click.
    bool selecting = false, dragged = false;

    // A plain click on text leaves anchor and caret equal. That counts as a selection here but not
    // in hasNonEmptySelection(), which is the one to ask before painting, or before offering a
    // copy.
    bool hasSelection() const { return anchor.msg >= 0 && caret.msg >= 0; }
    bool hasNonEmptySelection() const { return hasSelection() && ! (anchor == caret); }

    // Returns whether there was a selection to drop, an empty one included. The store gets this
    // answer through its clearSelection callback.
    bool clearSel()
    {
        const bool had = hasSelection();
        anchor = caret = {};
        if (had)
            repaint();
        return had;
    }

    // Starts a notice and wakes the shared frame tick. The wake matters because a chat at rest may
    // have no frames running, and it is step() that later resets flashIndex; a second call
    // replaces the first notice and restarts its time.
    void flash (int index, const juce::String& text)
    {
        flashIndex = index;
        flashText = text;
        flashMs = juce::Time::getMillisecondCounter();
        FrameTick::wakeShared();
        repaint();
    }

    // Areas are tested in the order they were painted, so where two overlap the first one added
    // wins.
    int hitAt (juce::Point<float> p) const
    {
        for (const auto& h : hits)
            if (h.area.contains (p))
                return h.code;
        return -1;
    }

    void addHit (juce::Rectangle<float> r, int code) { hits.push_back ({ r, code }); }

    // Runs the action behind a hit code. Codes 0 to 4 are card buttons, 10 and 11 the starters, 15
    // to 17 the welcome cards, 20 to 27 and 40 to 47 the blind round; larger ones carry an index
    // on top of kToggleCode or kRunCode. kRunCode is tested first, so it has to be the higher of
    // the two bases.
    void act (int code);

    //--------------------------------------------------------------------------
    void paint (juce::Graphics& g) override;
    void paintSelection (juce::Graphics&, const ChatMsg&, int index);
    void drawCopied (juce::Graphics&, juce::Rectangle<float> area, int index);
    void paintWelcome (juce::Graphics&);
    void paintBubble (juce::Graphics&, ChatMsg&, int i, float y);
    void paintPill (juce::Graphics&, ChatMsg&, int i, float y, float O);
    void paintAction (juce::Graphics&, ChatMsg&, float y, float O);
    void paintInfo (juce::Graphics&, ChatMsg&, int i, float y, float W, float O, bool grouped);
    void paintTake (juce::Graphics&, ChatMsg&, int i, float y, float O);
    void paintEars (juce::Graphics&, ChatMsg&, int i, float y, float O);
    void paintTable (juce::Graphics&, ChatMsg&, int i, float y, float O);
    void paintReport (juce::Graphics&, ChatMsg&, int i, float y, float O);
    void paintBlind (juce::Graphics&, ChatMsg&, float y, float O);

    //--------------------------------------------------------------------------
    void mouseMove (const juce::MouseEvent& e) override
    {
        // Repaints only when the code under the pointer changes, not on each move. Moving within
        // one button therefore costs no painting.
        const int h = hitAt (e.position);
        if (h != hover)
        {
            hover = h;
            repaint();
        }
        // A button takes precedence over text, so a button lying on a bubble shows the hand and
        // not the text cursor.
        setMouseCursor (h >= 0 ? juce::MouseCursor::PointingHandCursor
                               : chatlayout::overText (owner.messages(), e.position) ? juce::MouseCursor::IBeamCursor
                                                                                      : juce::MouseCursor::NormalCursor);
    }

    void mouseExit (const juce::MouseEvent&) override
    {
        // Without this the last button would keep its highlight after the pointer has left the
        // content.
        if (hover != -1)
        {
            hover = -1;
            repaint();
        }
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }

    // Decides what the press begins: a menu, a button click that completes on release, a word, a
    // whole message or a drag selection. Button presses leave the present selection alone, because
    // they return before clearSel().
    void mouseDown (const juce::MouseEvent& e) override
    {
        grabKeyboardFocus();
        if (e.mods.isPopupMenu())
        {
            showContextMenu (e);
            return;
        }
        // Clears what an earlier gesture left behind. A press on a button returns just below with
        // selecting still false, so dragging from a button does not select text.
        selecting = dragged = false;
        if (hitAt (e.position) >= 0)
            return;
        const auto p = chatlayout::posToSel (owner.messages(), e.position);
        // Two clicks select a word and three or more the whole message. A single click first drops
        // the old selection and then sets anchor and caret to the same place, ready for
        // mouseDrag().
        const int clicks = e.getNumberOfClicks();
        if (clicks == 2)
            selectWordAt (p);
        else if (clicks >= 3)
        {
            // A message without display lines is skipped, since paintSelection() has no lines to
            // draw a highlight on.
            if (p.msg >= 0 && ! owner.messages()[(size_t) p.msg].lines.empty())
            {
                anchor = { p.msg, 0 };
                caret = { p.msg, owner.messages()[(size_t) p.msg].plain.length() };
                repaint();
            }
        }
        else
        {
            clearSel();
            if (p.msg >= 0)
            {
                anchor = caret = p;
                selecting = true;
            }
        }
    }

    // Extends the selection to the pointer and scrolls when the pointer nears an edge of the
    // viewport. It does nothing unless mouseDown() started a selection on text.
    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! selecting)
            return;
        dragged = true;
        caret = chatlayout::posToSel (owner.messages(), e.position);
        // Scrolling during a selection must not count as the user leaving or reaching the end, so
        // pinned and the jump pill stay as they are. The pointer is given relative to the
        // viewport; scrolling begins within 24 pixels of its edge, by at most 12 pixels a call.
        owner.viewport->suppress = true;
        owner.viewport->autoScroll (e.getEventRelativeTo (owner.viewport.get()).x,
                                    e.getEventRelativeTo (owner.viewport.get()).y, 24, 12);
        owner.viewport->suppress = false;
        repaint();
    }

    // Finishes the gesture. The point of release chooses the action, not the point of the press,
    // so a release event alone is enough to click a button; clickAction() depends on that.
    void mouseUp (const juce::MouseEvent& e) override
    {
        // The menu was already opened on the press, so its release must not trigger a button
        // underneath.
        if (e.mods.isPopupMenu())
            return;
        // A drag that selected something ends here, even if it ends over a button. A drag whose
        // two ends fell on the same position goes on below and counts as a click.
        if (selecting && dragged && hasNonEmptySelection())
        {
            selecting = dragged = false;
            repaint();
            return;
        }
        selecting = dragged = false;
        const int code = hitAt (e.position);
        if (code >= 0)
            act (code);
    }

    bool keyPressed (const juce::KeyPress& k) override
    {
        // copySelection() returns false when there is nothing to copy, and the key press then
        // passes on to the parent components.
        if (k == juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0))
            return owner.copySelection();
        if (k == juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0))
        {
            owner.selectAll();
            return true;
        }
        // Escape is consumed only when it has a selection to drop; otherwise others may still use
        // it.
        if (k == juce::KeyPress::escapeKey && hasNonEmptySelection())
        {
            clearSel();
            return true;
        }
        return false;
    }

    // Grows from the given position in both directions to the nearest space, tab or newline, so
    // punctuation belongs to the word. In "mute kick, please", position 6 gives 5 to 10, which is
    // "kick,". At position 4, on the space after "mute", it selects "mute".
    void selectWordAt (ChatSelPt p)
    {
        if (p.msg < 0)
            return;
        const auto& plain = owner.messages()[(size_t) p.msg].plain;
        auto isBreak = [] (juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\n'; };
        // The position is limited to the text's length before it is used as an index; a position
        // at the very end is valid and selects the last word.
        int l = juce::jlimit (0, plain.length(), p.pos), r = l;
        while (l > 0 && ! isBreak (plain[l - 1]))
            --l;
        while (r < plain.length() && ! isBreak (plain[r]))
            ++r;
        // Between two breaks nothing grows, and the selection stays as it was.
        if (r > l)
        {
            anchor = { p.msg, l };
            caret = { p.msg, r };
            repaint();
        }
    }

    // Uses the tops that the last paint recorded. The lower edge is excluded, so a y on the border
    // between two messages belongs to the second, and a message of zero height cannot match.
    // Returns -1 in the gap above the messages and below the last one.
    int messageAtY (float y) const
    {
        const auto& msgs = owner.messages();
        for (int i = 0; i < (int) msgs.size(); ++i)
            if (y >= msgs[(size_t) i].top && y < msgs[(size_t) i].top + msgs[(size_t) i].height)
                return i;
        return -1;
    }

    // The entries are enabled by what lies under the pointer now, but the choice arrives later
    // through menuAction(), when the conversation may have changed.
    void showContextMenu (const juce::MouseEvent& e)
    {
        const int i = messageAtY (e.position.y);
        const auto& msgs = owner.messages();
        const ChatMsg* m = i >= 0 ? &msgs[(size_t) i] : nullptr;
        juce::PopupMenu menu;
        menu.addItem (1, "Copy selection", hasNonEmptySelection());
        menu.addItem (2, "Copy message", m != nullptr && (m->plain.isNotEmpty() || m->text.isNotEmpty()));
        menu.addItem (3, "Select message", m != nullptr && ! m->lines.empty());
        menu.addItem (4, "Select all");
        menu.addSeparator();
        menu.addItem (5, "Copy whole conversation");
        // The menu is asynchronous and this component may be deleted while it is open. The safe
        // pointer turns null in that case and the callback does nothing; a result of 0 means the
        // menu was dismissed.
        juce::Component::SafePointer<Content> safe (this);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ e.getScreenX(), e.getScreenY(), 1, 1 }),
                            [safe, i] (int result)
                            {
                                if (safe != nullptr && result != 0)
                                    safe->menuAction (result, i);
                            });
    }

    // Takes the message by index, not by pointer, and checks it again here, because messages may
    // have been added or cleared while the menu was open. After such a change the index stands for
    // whatever message now has it.
    void menuAction (int id, int i)
    {
        const auto& msgs = owner.messages();
        const bool valid = i >= 0 && i < (int) msgs.size();
        switch (id)
        {
            case 1: owner.copySelection(); break;
            case 2: if (valid) owner.copyMessage (i); break;
            case 3:
                if (valid && ! msgs[(size_t) i].lines.empty())
                {
                    anchor = { i, 0 };
                    caret = { i, msgs[(size_t) i].plain.length() };
                    repaint();
                }
                break;
            case 4: owner.selectAll(); break;
            case 5: owner.copyConversation(); break;
            default: break;
        }
    }
};

//==============================================================================
void ChatPanel::Content::act (int code)
{
    // Lets a callback that nobody has set be clicked without effect, where calling an empty
    // std::function would throw.
    auto call = [] (const std::function<void()>& f) { if (f) f(); };
    if (code == 0) call (owner.onAudition);
    else if (code == 1) call (owner.onKeep);
    else if (code == 2) call (owner.onPass);
    else if (code == 3) call (owner.onPlayEars);
    else if (code == 4) call (owner.onRetry);
    else if (code == 10 || code == 11)
    {
        // The starters send these sentences, while the text drawn on them comes from
        // chatlayout::welcomeStarters. Changing what a starter says means looking at both.
        if (owner.onStarter)
            owner.onStarter (code == 10 ? "hum a topline over the lead" : "tighten the mix - kick and bass are fighting");
    }
    else if (code >= 15 && code <= 17)
    {
        // Codes 15, 16 and 17 become 0, 1 and 2, the order in which paintWelcome() lays out the
        // cards.
        if (owner.onDoor)
            owner.onDoor (code - 15);
    }
    else if ((code >= 20 && code < 28) || (code >= 40 && code < 48))
    {
        // Play and pick codes carry a row but no message, so they are resolved against the newest
        // blind round, searching from the end.
        const auto& msgs = owner.messages();
        for (auto it = msgs.rbegin(); it != msgs.rend(); ++it)
            if (it->kind == BlindRound)
            {
                // Items come in groups of four: the label, the value handed to onBlindPlay, the
                // LUFS reading and the dBFS reading. Code 42 gives k = 2 and picks items[8]; code
                // 22 plays items[9].
                const int k = code >= 40 ? code - 40 : code - 20;
                // A non-empty text means the round has been decided, so late clicks do nothing.
                // The second test drops a row beyond the groups that are present.
                if (it->text.isNotEmpty() || k >= it->items.size() / 4)
                    return;
                if (code >= 40 && owner.onBlindPick)
                    owner.onBlindPick (it->items[4 * k]);
                else if (code < 40 && owner.onBlindPlay)
                    owner.onBlindPlay (it->items[4 * k + 1]);
                return;
            }
    }
    else if (code >= kRunCode)
        owner.toggleRun (code - kRunCode);
    else if (code >= kToggleCode)
        owner.store.toggleExpanded (code - kToggleCode);
}

// Draws the highlight for the part of the selection that falls on message i. It is called before
// the text is drawn, so the text lies on top, and it needs textX and textY to be set already.
void ChatPanel::Content::paintSelection (juce::Graphics& g, const ChatMsg& m, int i)
{
    if (! hasNonEmptySelection() || m.lines.empty())
        return;
    // Puts the two ends in reading order, since dragging upwards leaves the caret before the
    // anchor.
    const auto s = caret < anchor ? caret : anchor;
    const auto e = caret < anchor ? anchor : caret;
    if (i < s.msg || i > e.msg)
        return;
    const int from = i == s.msg ? s.pos : 0;
    // A message with the selection's end in a later one gets a limit one past its text. That way
    // its last line counts as passed over, and an empty last line still shows a mark.
    const int to = i == e.msg ? e.pos : m.plain.length() + 1;
    for (size_t k = 0; k < m.lines.size(); ++k)
    {
        const auto& l = m.lines[k];
        const int f = l.start, n = chatlayout::lineLength (l);
        // Turns positions in the whole message into positions in this line. For a selection from 3
        // to 20, a line starting at 10 with 5 characters gives 0 to 5, the whole line; one
        // starting at 16 with 8 characters gives 0 to 4.
        const int lo = juce::jmax (0, from - f), hi = juce::jmin (to - f, n);
        // Drops lines outside the selection and those it merely touches at one end. An empty line
        // that lies inside the selection is kept, so a blank line in the middle does not look
        // unselected.
        if (hi < lo || (hi == lo && ! (f >= from && f + n < to)))
            continue;
        const float x0 = chatlayout::xAtChar (l, lo);
        float x1 = chatlayout::xAtChar (l, hi);
        // Five extra pixels show that the selection runs on past the end of this line. The last
        // line of the message does not get them.
        if (to > f + n && k + 1 < m.lines.size())
            x1 += 5.0f;
        // A span with no visible width becomes a 4 pixel mark. Others get 2 pixels more and start
        // 1 pixel to the left, which pads both sides by 1.
        const float w = x1 - x0 < 0.5f ? 4.0f : x1 - x0 + 2.0f;
        g.setColour (theme::accent.withAlpha (0.3f));
        g.fillRoundedRectangle (m.textX + x0 - 1.0f, m.textY + l.y, w, l.h, 2.0f);
    }
}

// Draws a small badge across the top right corner of the given area, 8 of its 16 pixels above the
// edge. It appears only on the message that flash() named, and only for the first 1100 ms.
void ChatPanel::Content::drawCopied (juce::Graphics& g, juce::Rectangle<float> area, int index)
{
    if (flashIndex != index || juce::Time::getMillisecondCounter() - flashMs > kFlashShowMs)
        return;
    const juce::Rectangle<float> r (area.getRight() - 58.0f, area.getY() - 8.0f, 54.0f, 16.0f);
    g.setColour (theme::good.withAlpha (0.92f));
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (theme::inset);
    g.setFont (theme::ui (9.5f, juce::Font::bold));
    g.drawText ("copied", r, juce::Justification::centred, false);
}

// Paints the welcome into the room above the messages and registers its cards and starters as
// hits. The layout is computed anew on each call from topGap and the width, so there is no stored
// state to keep up to date.
void ChatPanel::Content::paintWelcome (juce::Graphics& g)
{
    const auto w = chatlayout::welcomeLayout (topGap, (float) getWidth());
    // The head is the last part to give way when room runs short, so without it there is nothing
    // else to draw.
    if (! w.head)
        return;
    g.setColour (theme::agent.withAlpha (0.05f));
    g.fillEllipse (w.halo);
    g.setColour (theme::agent.withAlpha (0.09f));
    // The inner glow keeps the centre of the halo and takes 56/88 of its size, so it follows
    // whatever size the layout chose.
    g.fillEllipse (w.halo.withSizeKeepingCentre (w.halo.getWidth() * 56.0f / 88.0f, w.halo.getHeight() * 56.0f / 88.0f));
    theme::spark (g, w.spark, theme::agent.withAlpha (0.55f));
    g.setColour (theme::text.withAlpha (0.75f));
    g.setFont (theme::ui (12.5f, juce::Font::bold));
    g.drawText ("tell the producer what to change", w.title, juce::Justification::centred, false);
    g.setColour (theme::textMute.withAlpha (0.7f));
    g.setFont (theme::ui (10.0f));
    g.drawText ("drag a track, groove, or preset here to give it context", w.hint, juce::Justification::centred, false);
    for (int k = 0; k < (int) w.cards.size(); ++k)
    {
        const auto r = w.cards[(size_t) k];
        // The highlight compares against the same code that is registered at the end of this loop;
        // the two must change together, and act() with them.
        const bool hov = hover == 15 + k;
        theme::card (g, r, hov ? theme::panelHi.interpolatedWith (theme::accent, 0.16f) : theme::panelHi, 10.0f, hov ? 1.25f : 0.85f);
        g.setColour (theme::accent.withAlpha (hov ? 0.95f : 0.6f));
        g.fillRoundedRectangle (r.getX() + 1.5f, r.getCentreY() - 7.0f, 2.5f, 14.0f, 1.2f);
        g.setColour (hov ? theme::text : theme::text.withAlpha (0.85f));
        g.setFont (theme::caps (8.0f));
        // With subtitles the title moves to the top of the card and leaves the lower line free;
        // without them it is centred in the whole card.
        if (w.subtitles)
        {
            g.drawText (chatlayout::welcomeCardTitles[k], r.withTrimmedTop (4.0f).withHeight (12.0f), juce::Justification::centred, false);
            g.setColour (theme::textMute.withAlpha (0.85f));
            g.setFont (theme::ui (9.5f));
            g.drawText (chatlayout::welcomeCardSubtitles[k], r.withTrimmedTop (18.0f).withHeight (11.0f), juce::Justification::centred, false);
        }
        else
            g.drawText (chatlayout::welcomeCardTitles[k], r, juce::Justification::centred, false);
        addHit (r, 15 + k);
    }
    for (int k = 0; k < (int) w.starters.size(); ++k)
    {
        const auto r = w.starters[(size_t) k];
        // Starters use 10 and 11, apart from the cards' 15 to 17, so the two rows cannot light
        // each other up.
        const bool hov = hover == 10 + k;
        g.setColour (theme::accent.withAlpha (hov ? 0.16f : 0.09f));
        g.fillRoundedRectangle (r, 12.0f);
        g.setColour (theme::accent.withAlpha (hov ? 0.4f : 0.22f));
        g.drawRoundedRectangle (r, 12.0f, 1.0f);
        g.setColour (hov ? theme::text : theme::textDim);
        g.setFont (chatlayout::welcomeStarterFont());
        g.drawText (chatlayout::welcomeStarters[k], r, juce::Justification::centred, true);
        addHit (r, 10 + k);
    }
}

// Draws user, producer and error messages: the background by kind, then the clipped text, then the
// toggle for long texts and the badge. The bubble's size is worked out here from the measured
// text, so its paddings have to agree with the height that chatlayout::measure() sets.
void ChatPanel::Content::paintBubble (juce::Graphics& g, ChatMsg& m, int i, float y)
{
    const float W = (float) getWidth(), O = W - 20.0f;
    const float T = m.textHeight;
    const bool longText = T > chatlayout::kCollapseAbove;
    const bool collapsed = longText && ! m.expanded;
    // b is the visible text height and r the toggle row, equal to kToggleRow. A text 300 high
    // collapses to 208, for a bubble of 208 + 16 + 18 = 242, and expands to 334. One that is 200
    // high has no toggle row and gives 216.
    const float b = collapsed ? 208.0f : T, r = longText ? 18.0f : 0.0f;
    // The cap matches bubbleTextWidth(): at a width of 320, O is 300 and the cap 261, which leaves
    // 235 for text after 13 pixels of padding on either side. Short texts get 2 pixels of slack
    // beyond that padding.
    const float bw = juce::jmin (m.maxLineWidth + 28.0f, 0.87f * O);
    // User bubbles hang from the right edge, so their left side depends on their width. The others
    // start at 24, clear of the mark painted in the left margin.
    const float x = m.kind == User ? W - 10.0f - bw : 24.0f;
    const float bh = b + 16.0f + r;
    const juce::Rectangle<float> bubble (x, y, bw, bh);
    // The colour that a collapsed text fades into. The error and user branches replace it with
    // their tint laid over the panel; otherwise the fade would show as a band of another shade.
    juce::Colour base = theme::panelHi;

    if (m.kind == Error)
    {
        theme::card (g, bubble, theme::bad.withAlpha (0.13f), 10.0f, 0.0f);
        g.setColour (theme::bad.withAlpha (0.85f));
        g.fillRoundedRectangle (x, y + 3.0f, 3.0f, bh - 6.0f, 1.5f);
        base = theme::panel.overlaidWith (theme::bad.withAlpha (0.13f));
        // Whether an error can be retried is carried as an item on the message, and the button
        // exists only then. It sits in the top right corner of the bubble, 8 pixels in.
        if (m.items.contains ("retryable"))
        {
            const float rw = theme::caps (7.5f).getStringWidthFloat ("RETRY") + 22.0f;
            const juce::Rectangle<float> rr (x + bw - rw - 8.0f, y + 5.0f, rw, 15.0f);
            // While the producer is engaged the button is merely drawn fainter. Its hit is
            // registered either way.
            const bool eng = owner.store.engaged;
            g.setColour (theme::accent.withAlpha (eng ? 0.10f : 0.22f));
            g.fillRoundedRectangle (rr, 7.5f);
            const auto edge = theme::accent.withAlpha (eng ? 0.30f : 0.85f);
            g.setColour (edge);
            g.drawRoundedRectangle (rr, 7.5f, 1.0f);
            g.setFont (theme::caps (7.5f));
            g.drawText ("RETRY", rr, juce::Justification::centred, false);
            addHit (rr, 4);
        }
    }
    else if (m.kind == Producer && m.text.trimStart().startsWith ("PLAN:"))
    {
        // A plan is an ordinary producer message whose text starts with "PLAN:" after leading
        // white space; there is no kind of its own for it. This branch has to come before the
        // general producer one, which would match it too.
        theme::card (g, bubble, theme::agent.withAlpha (0.1f), 10.0f, 1.0f);
        g.setColour (theme::agent.withAlpha (0.9f));
        g.fillRoundedRectangle (x, y + 3.0f, 3.0f, bh - 6.0f, 1.5f);
        g.setColour (theme::agent);
        g.setFont (theme::caps (8.0f));
        g.drawText ("THE PLAN", juce::Rectangle<float> (x + 13.0f, y + 1.0f, 120.0f, 10.0f), juce::Justification::centredLeft, false);
        theme::spark (g, { 8.0f, y + 5.0f, 8.0f, 8.0f }, theme::agent);
    }
    else if (m.kind == Producer)
    {
        theme::card (g, bubble, theme::panelHi, 10.0f, 1.0f);
        g.setColour (theme::agent.withAlpha (0.16f));
        g.fillEllipse (4.0f, y + 1.0f, 16.0f, 16.0f);
        theme::spark (g, { 8.0f, y + 5.0f, 8.0f, 8.0f }, theme::agent);
    }
    else
    {
        // What remains here is the user's bubble: a shadow moved down by 1.5 pixels, a vertical
        // gradient, a light line along the top and an edge.
        g.setColour (juce::Colours::black.withAlpha (0.25f));
        g.fillRoundedRectangle (bubble.translated (0, 1.5f), 10.0f);
        g.setGradientFill (juce::ColourGradient (theme::accent.withAlpha (0.3f), 0, y, theme::accent.withAlpha (0.16f), 0, y + bh, false));
        g.fillRoundedRectangle (bubble, 10.0f);
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.drawHorizontalLine ((int) (y + 1.0f), x + 8.0f, x + bw - 8.0f);
        g.setColour (theme::accent.withAlpha (0.248f));
        g.drawRoundedRectangle (bubble, 10.0f, 1.0f);
        base = theme::panel.overlaidWith (theme::accent.withAlpha (0.2f));
    }

    // Records the text origin before anything uses it. paintSelection() and drawRuns() read it
    // right below, and mouse positions are later turned into characters with it.
    m.textX = x + 13.0f;
    m.textY = y + 8.0f;
    {
        // The clip cuts a collapsed text at its visible height. It is undone at the end of this
        // block, so the toggle and the badge, which lie outside it, are drawn whole.
        juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (juce::Rectangle<float> (m.textX, m.textY, bw - 26.0f, b).getSmallestIntegerContainer());
        paintSelection (g, m, i);
        drawRuns (g, m);
    }
    if (longText)
    {
        if (collapsed)
        {
            // The fade covers the last 34 pixels of the visible text, from transparent to the
            // bubble's own colour, and reaches 8 pixels past the text on either side.
            const float fy = m.textY + b - 34.0f;
            g.setGradientFill (juce::ColourGradient (base.withAlpha (0.0f), 0, fy, base, 0, fy + 34.0f, false));
            g.fillRect (juce::Rectangle<float> (m.textX - 8.0f, fy, bw - 26.0f + 16.0f, 34.0f));
        }
        // The count is of all wrapped display lines, not just the hidden ones, so it changes with
        // the width of the chat.
        const auto label = collapsed ? "show all " + juce::String ((int) m.lines.size()) + " lines" : juce::String ("collapse");
        const auto f = theme::ui (9.5f, juce::Font::bold);
        // The 32 extra pixels hold the chevron on the left and the padding; the label is then
        // centred in what is left after the first 14.
        const float pw = f.getStringWidthFloat (label) + 32.0f;
        const juce::Rectangle<float> pr (x + bw / 2.0f - pw / 2.0f, y + bh - 21.0f, pw, 16.0f);
        // The message's index is part of the code, and act() subtracts kToggleCode to get it back.
        // The hit thus belongs to the message order at the time of painting.
        const int code = kToggleCode + i;
        const bool hov = hover == code;
        g.setColour (theme::accent.withAlpha (hov ? 0.26f : 0.11f));
        g.fillRoundedRectangle (pr, 8.0f);
        g.setColour (theme::accent.withAlpha (hov ? 0.85f : 0.4f));
        g.drawRoundedRectangle (pr, 8.0f, 1.0f);
        g.setColour (hov ? theme::text : theme::textDim);
        g.setFont (f);
        g.drawText (label, pr.withTrimmedLeft (14.0f), juce::Justification::centred, false);
        juce::Path chev;
        // d flips the chevron: 1 points down for "show all", -1 points up for "collapse".
        const float cx = pr.getX() + 10.0f, cy = pr.getY() + 8.0f, d = collapsed ? 1.0f : -1.0f;
        chev.startNewSubPath (cx - 3.0f, cy - 1.5f * d);
        chev.lineTo (cx, cy + 2.0f * d);
        chev.lineTo (cx + 3.0f, cy - 1.5f * d);
        g.setColour (theme::accent.withAlpha (hov ? 1.0f : 0.7f));
        g.strokePath (chev, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        addHit (pr, code);
    }
    drawCopied (g, bubble, i);
}

// Draws one line of mono text in a chip beside a vertical rail at x = 16. The rail reaches 2
// pixels above the row and past the bottom of the chip, towards the neighbouring rows.
void ChatPanel::Content::paintPill (juce::Graphics& g, ChatMsg& m, int i, float y, float O)
{
    g.setColour (theme::agent.withAlpha (0.35f));
    g.drawVerticalLine (16, y - 2.0f, y + 25.0f);
    const auto f = theme::mono (10.5f);
    // The chip fits its text plus 48 pixels for dot and padding, and is capped at O - 18. Text
    // beyond that is shortened with an ellipsis when drawn below.
    const float p = juce::jmin (f.getStringWidthFloat (m.text) + 48.0f, O - 18.0f);
    const juce::Rectangle<float> r (24.0f, y + 1.0f, p, 18.0f);
    g.setColour (theme::inset);
    g.fillRoundedRectangle (r, 4.5f);
    g.setColour (theme::agent.withAlpha (0.193f));
    g.drawRoundedRectangle (r, 4.5f, 1.0f);
    g.setColour (theme::agent);
    g.fillEllipse (33.0f, r.getCentreY() - 2.5f, 5.0f, 5.0f);
    // Must equal the x at which the text is drawn below, or the highlight and the characters
    // picked by the mouse would be shifted against it.
    m.textX = 45.0f;
    m.textY = y;
    paintSelection (g, m, i);
    g.setColour (theme::textDim);
    g.setFont (f);
    // Starting at 45 with a width of p - 31, the text ends 10 pixels before the chip's right edge.
    g.drawText (m.text, juce::Rectangle<float> (45.0f, y + 1.0f, juce::jmax (0.0f, p - 31.0f), 18.0f), juce::Justification::centredLeft, true);
}

// Draws a chip with glyph, tool name, detail text and, at the right end, the track with its colour
// dot. Items are family, tool, track and track colour. It records no text origin and paints no
// selection, unlike most of its neighbours.
void ChatPanel::Content::paintAction (juce::Graphics& g, ChatMsg& m, float y, float O)
{
    g.setColour (theme::agent.withAlpha (0.35f));
    g.drawVerticalLine (16, y - 2.0f, y + 25.0f);
    const auto family = m.items[0];
    const auto tool = (m.items.size() > 1 ? m.items[1] : juce::String ("tool")).toUpperCase();
    const auto track = m.items[2].toUpperCase();
    const auto fc = familyColour (family);
    const auto capsA = theme::caps (8.5f), capsT = theme::caps (7.5f), ui = theme::ui (10.5f);
    const float a = capsA.getStringWidthFloat (tool);
    const float s = m.text.isEmpty() ? 0.0f : ui.getStringWidthFloat (m.text) + 8.0f;
    const float t = track.isEmpty() ? 0.0f : capsT.getStringWidthFloat (track) + 16.0f;
    // Adds up the parts that are present: glyph and tool, text, track and the end padding. An
    // empty text or track counts as 0, and the sum is capped at O - 18.
    const float p = juce::jmin (a + 34.0f + s + t + 14.0f, O - 18.0f);
    const juce::Rectangle<float> r (24.0f, y + 1.0f, p, 20.0f);
    g.setColour (theme::inset);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (fc.withAlpha (0.1f));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (fc.withAlpha (0.209f));
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
    g.setColour (fc.withAlpha (0.16f));
    g.fillRoundedRectangle (28.0f, r.getCentreY() - 7.0f, 14.0f, 14.0f, 4.0f);
    familyGlyph (g, { 30.5f, r.getCentreY() - 4.5f, 9.0f, 9.0f }, family, fc);
    g.setColour (fc.withMultipliedBrightness (1.15f));
    g.setFont (capsA);
    // Keeps the tool name inside the chip when the cap has made it narrower than its contents.
    const float toolW = juce::jmin (a + 2.0f, r.getRight() - 48.0f);
    g.drawText (tool, juce::Rectangle<float> (48.0f, r.getY(), juce::jmax (0.0f, toolW), 20.0f), juce::Justification::centredLeft, false);
    // The right limit for the detail text: the chip's edge, or the start of the track label when
    // there is one.
    float trackX = r.getRight();
    if (track.isNotEmpty())
    {
        trackX = r.getRight() - t;
        g.setColour (trackDotColour (m.items[3]).withAlpha (0.9f));
        g.fillEllipse (trackX + 4.0f, r.getCentreY() - 2.5f, 5.0f, 5.0f);
        g.setColour (theme::textDim);
        g.setFont (capsT);
        g.drawText (track, juce::Rectangle<float> (trackX + 12.0f, r.getY(), t - 12.0f, 20.0f), juce::Justification::centredLeft, false);
    }
    // Tool and track keep their full widths and the detail text gets what lies between them,
    // shortened as needed. When nothing is left the width becomes 0, not negative.
    const float sx = 48.0f + a + 5.0f;
    g.setColour (theme::text.withAlpha (0.8f));
    g.setFont (ui);
    g.drawText (m.text, juce::Rectangle<float> (sx, r.getY(), juce::jmax (0.0f, trackX - sx), 20.0f), juce::Justification::centredLeft, true);
}

// Draws a centred note in one of two forms: a coloured chip with a tick or cross for a verdict, or
// muted text, flanked by rules when it stands alone on one line.
void ChatPanel::Content::paintInfo (juce::Graphics& g, ChatMsg& m, int i, float y, float W, float O, bool grouped)
{
    // A verdict is recognised by how its text begins, so the wording of these messages is part of
    // the behaviour. If it changes where the message is made, the chip silently becomes a plain
    // note.
    const bool accepted = m.text.startsWith ("you ACCEPTED"), rejected = m.text.startsWith ("you REJECTED");
    if (accepted || rejected)
    {
        const auto tone = accepted ? theme::good : theme::bad;
        const auto f = theme::ui (9.0f, juce::Font::bold);
        // The 30 extra pixels cover the 18 before the text, where the glyph sits, and 12 after it.
        const float c = f.getStringWidthFloat (m.text) + 30.0f;
        const juce::Rectangle<float> chip (W / 2.0f - c / 2.0f, y + 1.0f, c, 12.0f);
        g.setColour (tone.withAlpha (0.1f));
        g.fillRoundedRectangle (chip, 7.0f);
        g.setColour (tone.withAlpha (0.248f));
        g.drawRoundedRectangle (chip, 7.0f, 1.0f);
        juce::Path glyph;
        const float gx = chip.getX() + 8.0f, gy = chip.getCentreY();
        if (accepted)
        {
            glyph.startNewSubPath (gx, gy + 0.5f);
            glyph.lineTo (gx + 2.2f, gy + 2.8f);
            glyph.lineTo (gx + 6.4f, gy - 2.6f);
        }
        else
        {
            glyph.startNewSubPath (gx, gy - 2.0f);
            glyph.lineTo (gx + 4.0f, gy + 2.0f);
            glyph.startNewSubPath (gx, gy + 2.0f);
            glyph.lineTo (gx + 4.0f, gy - 2.0f);
        }
        g.setColour (tone);
        g.strokePath (glyph, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        m.textX = chip.getX() + 18.0f;
        m.textY = y;
        paintSelection (g, m, i);
        g.setColour (theme::textDim.brighter (0.1f));
        g.setFont (f);
        g.drawText (m.text, juce::Rectangle<float> (m.textX, y, c, 15.0f), juce::Justification::centredLeft, false);
        return;
    }
    // Rules are drawn beside a single line with no other note next to it. With a width of 320 and
    // text 100 wide they run from 20 to 100 and from 220 to 300.
    if (! grouped && m.lines.size() <= 1)
    {
        const float tw = m.maxLineWidth;
        g.setColour (theme::line.withAlpha (0.6f));
        // Long text would push the end of the rule past its start; the limits reduce it to nothing
        // in that case.
        g.drawHorizontalLine ((int) (y + 7.5f), 20.0f, juce::jmax (20.0f, (W - tw) / 2.0f - 10.0f));
        g.drawHorizontalLine ((int) (y + 7.5f), juce::jmin ((W + tw) / 2.0f + 10.0f, O), O);
    }
    // The origin follows from the widest line: with O = 300 and a width of 100 it is 110, where a
    // centred line of that width begins.
    m.textX = juce::jmax (0.0f, (O - m.maxLineWidth) / 2.0f) + 10.0f;
    m.textY = y;
    paintSelection (g, m, i);
    g.setColour (theme::textMute.withAlpha (grouped ? 0.6f : 0.9f));
    g.setFont (theme::ui (9.5f));
    // Each wrapped line centred on its own.
    for (const auto& line : m.lines)
        for (const auto& run : line.runs)
            g.drawText (run.text, juce::Rectangle<float> (10.0f, y + line.y, O, line.h), juce::Justification::centred, true);
}

// Draws a take from top to bottom: header band, optional track chips, optional peaks, text, and
// the row with the three decision buttons. The buttons are placed from the bottom edge, so the
// text in between is what gets clipped when the card is short.
void ChatPanel::Content::paintTake (juce::Graphics& g, ChatMsg& m, int i, float y, float O)
{
    // The last 10 pixels of the message's height are the gap to the next message and do not belong
    // to the card.
    const float hc = m.height - 10.0f;
    const juce::Rectangle<float> card (10.0f, y, O, hc);
    theme::card (g, card, theme::panelHi, 9.0f, 1.0f);
    g.setColour (theme::good.withAlpha (0.303f));
    g.drawRoundedRectangle (card.reduced (0.5f), 9.0f, 1.0f);
    {
        juce::Path band;
        // Rounds just the two upper corners, so the band follows the card at the top and ends
        // straight at the bottom.
        band.addRoundedRectangle (10.0f, y, O, 24.0f, 9.0f, 9.0f, true, true, false, false);
        g.setGradientFill (juce::ColourGradient (theme::good.withAlpha (0.22f), 10.0f, y, theme::good.withAlpha (0.02f), 10.0f + O, y, false));
        g.fillPath (band);
    }
    g.setColour (theme::good);
    g.fillEllipse (20.0f, y + 9.0f, 6.0f, 6.0f);
    const juce::Rectangle<float> head (34.0f, y, juce::jmax (0.0f, O - 48.0f), 24.0f);
    g.setFont (theme::ui (10.0f, juce::Font::bold));
    g.drawText ("TAKE", head, juce::Justification::centredLeft, false);
    g.setColour (theme::textMute);
    g.setFont (theme::ui (9.5f));
    g.drawText ("ghost notes on the canvas - audition, then decide", head, juce::Justification::centredRight, true);
    // Running offset of the next part below the header. It is 22 with neither chips nor peaks, 48
    // with chips, and peaks add 30. With both the text starts at y + 8 + 78.
    float d = 22.0f;
    if (! m.items.isEmpty())
    {
        // The width is shared evenly by the tracks. This division is also why the block is entered
        // only when there are items.
        const float span = juce::jmax (0.0f, O - 24.0f), slot = span / (float) m.items.size();
        for (int k = 0; k < m.items.size(); ++k)
        {
            const juce::Rectangle<float> c (22.0f + (float) k * slot, y + 28.0f, slot - 2.0f, 16.0f);
            const auto tc = theme::trackColour (k);
            g.setColour (tc.withAlpha (0.2f));
            g.fillRoundedRectangle (c, 4.0f);
            g.setColour (tc.withAlpha (0.85f));
            g.fillRect (c.getX() + 1.0f, c.getBottom() - 2.0f, c.getWidth() - 2.0f, 2.0f);
            // Below this width a name would not be readable, so just the coloured chip remains.
            // Above it, names are cut to nine characters.
            if (slot > 34.0f)
            {
                g.setColour (theme::text.withAlpha (0.85f));
                g.setFont (theme::ui (8.5f, juce::Font::bold));
                g.drawText (m.items[k].toUpperCase().substring (0, 9), c, juce::Justification::centred, false);
            }
        }
        d = 48.0f;
    }
    if (! m.peaks.empty())
    {
        const float span = juce::jmax (0.0f, O - 24.0f), slot = span / (float) m.peaks.size();
        for (size_t k = 0; k < m.peaks.size(); ++k)
        {
            // Limits a peak to 0.04 to 1, so silence still leaves a thin mark and an overshoot
            // stays within its row. A bar grows from its middle: 0.5 gives 11 pixels, 5.5 above
            // the centre line and 5.5 below. Louder bars are also more opaque.
            const float p = juce::jlimit (0.04f, 1.0f, m.peaks[k]);
            g.setColour (theme::accent.withAlpha (0.28f + 0.6f * p));
            g.fillRect (22.0f + (float) k * slot, y + d + 14.0f - 11.0f * p, juce::jmax (1.0f, slot - 1.0f), 22.0f * p);
        }
        d += 30.0f;
    }
    m.textX = 24.0f;
    m.textY = y + 8.0f + d;
    // The button row takes the bottom 40 pixels and starts 6 pixels into them. For a card 200 high
    // the buttons run from y + 166 to y + 194.
    const float rowTop = y + hc - juce::jmin (hc, 40.0f) + 6.0f;
    {
        juce::Graphics::ScopedSaveState s (g);
        // Keeps text and highlight above the buttons when the text is taller than the room left
        // for it.
        g.reduceClipRegion (juce::Rectangle<float> (10.0f, y, O, juce::jmax (0.0f, rowTop - y)).getSmallestIntegerContainer());
        paintSelection (g, m, i);
        drawRuns (g, m);
    }
    static const char* labels[] = { "Audition", "KEEP", "PASS" };
    // Labels, tones and the loop index share one order, and the index is also the hit code. act()
    // expects 0 for audition, 1 for keep and 2 for pass, so reordering one means reordering them
    // together.
    const juce::Colour tones[] = { theme::accent, theme::good, theme::bad };
    float x = 20.0f, remaining = O - 20.0f;
    for (int k = 0; k < 3; ++k)
    {
        // Divides what is left by the buttons still to come, which gives three equal slots: with O
        // = 300 each is 280 / 3, about 93.3, less 6 pixels of spacing.
        const float slot = remaining / (float) (3 - k);
        const juce::Rectangle<float> b (x + 3.0f, rowTop, slot - 6.0f, 28.0f);
        const bool hov = hover == k;
        // Keep is the only filled button, with an extra ring around it; the other two are tinted
        // outlines.
        if (k == 1)
        {
            g.setColour (theme::good.withAlpha (hov ? 0.30f : 0.18f));
            g.drawRoundedRectangle (b.expanded (1.5f), 8.5f, 1.0f);
            g.setColour (hov ? theme::good.brighter (0.12f) : theme::good);
            g.fillRoundedRectangle (b, 7.0f);
            g.setColour (juce::Colours::white.withAlpha (0.22f));
            g.drawHorizontalLine ((int) b.getY() + 1, b.getX() + 5.0f, b.getRight() - 5.0f);
            g.setColour (theme::inset);
        }
        else
        {
            g.setColour (tones[k].withAlpha (hov ? 0.22f : 0.13f));
            g.fillRoundedRectangle (b, 7.0f);
            g.setColour (tones[k].withAlpha (hov ? 1.0f : 0.8f));
            g.drawRoundedRectangle (b, 7.0f, 1.0f);
            g.setColour (theme::text);
        }
        g.setFont (theme::ui (12.0f, juce::Font::bold));
        g.drawText (labels[k], b, juce::Justification::centred, false);
        addHit (b, k);
        x += slot;
        remaining -= slot;
    }
    drawCopied (g, card, i);
}

// Draws a measurement card with up to three readings. Items are the name, the peak, the clipped
// count and the loudness, and the card's tone depends on the clipped count.
void ChatPanel::Content::paintEars (juce::Graphics& g, ChatMsg& m, int i, float y, float O)
{
    const juce::Rectangle<float> card (10.0f, y, O, 58.0f);
    theme::card (g, card, theme::panelHi, 9.0f, 1.0f);
    // A card without a clipped reading counts as bad, just like one with a count other than 0, so
    // missing data does not show up in green.
    const bool bad = m.items.size() < 3 || m.items[2].getIntValue() != 0;
    const auto tone = bad ? theme::bad : theme::good;
    g.setColour (tone.withAlpha (0.248f));
    g.drawRoundedRectangle (card.reduced (0.5f), 9.0f, 1.0f);
    g.setColour (tone);
    g.setFont (theme::ui (9.5f, juce::Font::bold));
    g.drawText ("EARS  " + m.items[0].toUpperCase(), juce::Rectangle<float> (22.0f, y + 6.0f, O - 40.0f, 12.0f), juce::Justification::topLeft, true);
    const float q = juce::jmax (0.0f, O - 24.0f) / 3.0f;
    static const char* labels[] = { "peak dBFS", "clipped", "LUFS" };
    // Column c shows item c + 1, so a column appears only when its item exists: three items give
    // peak and clipped, and the loudness column needs a fourth.
    for (int c = 0; c < 3 && c + 2 <= m.items.size(); ++c)
    {
        const float cx = 22.0f + q * (float) c;
        g.setColour (theme::textMute);
        g.setFont (theme::ui (8.5f));
        g.drawText (labels[c], juce::Rectangle<float> (cx, y + 26.0f, q - 8.0f, 11.0f), juce::Justification::topLeft, true);
        g.setColour (c == 1 ? tone : theme::text);
        g.setFont (theme::mono (13.0f, juce::Font::bold));
        g.drawText (m.items[c + 1], juce::Rectangle<float> (cx, y + 37.0f, q - 8.0f, 16.0f), juce::Justification::topLeft, true);
        if (c == 2)
        {
            // The bar covers -24 to 0 LUFS. A reading of -14 fills (24 - 14) / 24, about 42
            // percent; readings above 0 fill it, and those below -24 leave it empty.
            const float L = juce::jmin (m.items[3].getFloatValue(), 0.0f);
            g.setColour (theme::inset);
            g.fillRoundedRectangle (cx, y + 56.0f, q - 8.0f, 4.0f, 2.0f);
            if (L >= -24.0f)
            {
                g.setColour (theme::accent);
                g.fillRoundedRectangle (cx, y + 56.0f, (q - 8.0f) * (L + 24.0f) / 24.0f, 4.0f, 2.0f);
            }
        }
    }
    // The play button is drawn only when someone listens for it, so there is no button without
    // effect.
    if (owner.onPlayEars)
    {
        const juce::Rectangle<float> b (O - 22.0f, y + 5.0f, 24.0f, 16.0f);
        g.setColour (tone.withAlpha (0.22f));
        g.fillRoundedRectangle (b, 8.0f);
        juce::Path tri;
        tri.addTriangle (O - 14.0f, b.getCentreY() - 4.5f, O - 14.0f, b.getCentreY() + 4.5f, O - 5.0f, b.getCentreY());
        g.setColour (tone);
        g.fillPath (tri);
        addHit (b, 3);
    }
    drawCopied (g, card, i);
}

// Draws a perception table. Its rows were laid out as runs beforehand, with fonts and colours, and
// their offsets count from the card's top edge, since textY is y itself.
void ChatPanel::Content::paintTable (juce::Graphics& g, ChatMsg& m, int i, float y, float O)
{
    const juce::Rectangle<float> card (10.0f, y, O, m.height - 8.0f);
    theme::card (g, card, theme::inset, 9.0f, 1.0f);
    g.setColour (theme::agent.withAlpha (0.275f));
    g.drawRoundedRectangle (card.reduced (0.5f), 9.0f, 1.0f);
    g.setColour (theme::agent);
    g.setFont (theme::ui (10.5f, juce::Font::bold));
    g.drawText ("THE PRODUCER HEARS", juce::Rectangle<float> (22.0f, y + 6.0f, O - 24.0f, 14.0f), juce::Justification::topLeft, false);
    m.textX = 23.0f;
    m.textY = y;
    paintSelection (g, m, i);
    drawRuns (g, m);
    drawCopied (g, card, i);
}

// Draws a report card: a title taken from the text, then the runs that were laid out beforehand,
// with offsets counted from the card's top edge.
void ChatPanel::Content::paintReport (juce::Graphics& g, ChatMsg& m, int i, float y, float O)
{
    const juce::Rectangle<float> card (10.0f, y, O, m.height - 8.0f);
    theme::card (g, card, theme::inset, 9.0f, 1.0f);
    g.setColour (theme::accentB.withAlpha (0.22f));
    g.drawRoundedRectangle (card.reduced (0.5f), 9.0f, 1.0f);
    // A first line such as "[mix check] verse" gives the title "MIX CHECK". Without a bracketed
    // tag the first line itself is the title, and an empty text gives "REPORT".
    const auto first = m.text.upToFirstOccurrenceOf ("\n", false, false);
    juce::String title = first;
    if (m.text.isEmpty())
        title = "REPORT";
    else if (first.startsWith ("[") && first.contains ("]"))
        title = first.substring (1, first.indexOfChar (']')).toUpperCase();
    g.setColour (theme::accentB);
    g.setFont (theme::ui (9.5f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<float> (22.0f, y + 5.0f, O - 24.0f, 12.0f), juce::Justification::topLeft, true);
    m.textX = 22.0f;
    m.textY = y;
    paintSelection (g, m, i);
    drawRuns (g, m);
    drawCopied (g, card, i);
}

// Draws one row per candidate. While the round is open, each row has a play and a pick button;
// once decided, the picked row stays bright, the others fade and the buttons go.
void ChatPanel::Content::paintBlind (juce::Graphics& g, ChatMsg& m, float y, float O)
{
    // The message's text holds the picked label, and an empty text means the round is open. act()
    // uses the same test to refuse further clicks.
    const bool picked = m.text.isNotEmpty();
    // Whole groups of four only; a remainder at the end is not shown.
    const int n = m.items.size() / 4;
    const juce::Rectangle<float> card (10.0f, y, O, m.height - 8.0f);
    theme::card (g, card, theme::panelHi, 9.0f, 1.0f);
    const auto tone = picked ? theme::textMute : theme::accent;
    g.setColour (tone.withAlpha (0.248f));
    g.drawRoundedRectangle (card.reduced (0.5f), 9.0f, 1.0f);
    g.setColour (tone);
    g.setFont (theme::ui (9.5f, juce::Font::bold));
    g.drawText (picked ? "BLIND ROUND - PICKED " + m.text : juce::String ("BLIND ROUND - listen, then PICK"),
                juce::Rectangle<float> (22.0f, y + 6.0f, O - 24.0f, 12.0f), juce::Justification::topLeft, true);
    // Splits the row into play, label and the rest, each shrinking to 0 in a narrow chat before
    // turning negative widths into layout. With O = 300, S is 280, u 30, l 26, a 76 and v 224, so
    // the pick button runs from 252 to 298.
    const float S = O - 20.0f, u = juce::jmin (S, 30.0f), l = juce::jmin (S - u, 26.0f);
    const float a = u + 20.0f + l, v = S - u - l, pc = juce::jmin (v, 50.0f);
    for (int k = 0; k < n; ++k)
    {
        const float r = y + 24.0f + 26.0f * (float) k;
        const auto label = m.items[4 * k];
        const bool isPick = picked && label == m.text;
        // Fades the rows that were not chosen, but only after a pick; in an open round each row is
        // fully visible.
        const float alpha = picked && ! isPick ? 0.3f : 1.0f;
        if (! picked)
        {
            const juce::Rectangle<float> b (22.0f, r + 4.0f, u - 4.0f, 16.0f);
            g.setColour (theme::accent.withAlpha (hover == 20 + k ? 0.4f : 0.18f));
            g.fillRoundedRectangle (b, 8.0f);
            juce::Path tri;
            tri.addTriangle (b.getCentreX() - 3.0f, b.getCentreY() - 4.0f, b.getCentreX() - 3.0f, b.getCentreY() + 4.0f,
                             b.getCentreX() + 4.0f, b.getCentreY());
            g.setColour (theme::accent);
            g.fillPath (tri);
            // Rows past the eighth get no hit, because the codes reserve 20 to 27 for play and 40
            // to 47 for pick. Beyond that they would leave the ranges act() tests.
            if (k < 8)
                addHit (b, 20 + k);
        }
        g.setColour (isPick ? theme::accent : theme::text.withAlpha (alpha));
        g.setFont (theme::mono (15.0f, juce::Font::bold));
        g.drawText (label, juce::Rectangle<float> (u + 20.0f, r, l, 24.0f), juce::Justification::centredLeft, false);
        g.setColour (theme::textMute.withAlpha (alpha));
        g.setFont (theme::mono (10.5f));
        g.drawText (m.items[4 * k + 2] + " LUFS   " + m.items[4 * k + 3] + " dBFS",
                    juce::Rectangle<float> (a, r, juce::jmax (0.0f, v - 54.0f), 24.0f), juce::Justification::centredLeft, true);
        if (! picked)
        {
            const juce::Rectangle<float> b (a + v - pc + 2.0f, r + 3.0f, pc - 4.0f, 18.0f);
            g.setColour (theme::good.withAlpha (hover == 40 + k ? 0.5f : 0.2f));
            g.fillRoundedRectangle (b, 9.0f);
            g.setColour (theme::good);
            g.setFont (theme::ui (10.0f, juce::Font::bold));
            g.drawText ("PICK", b, juce::Justification::centred, false);
            if (k < 8)
                addHit (b, 40 + k);
        }
        else if (isPick)
        {
            // The chosen row says where the pick went, in the place the pick button had, at most
            // 74 pixels wide.
            const float w = juce::jmin (v, 74.0f);
            g.setColour (theme::good);
            g.setFont (theme::ui (10.0f, juce::Font::bold));
            g.drawText ("-> proposal", juce::Rectangle<float> (a + v - w, r, w, 24.0f), juce::Justification::centredRight, false);
        }
    }
}

// Walks the messages from top to bottom, records where each one sits and calls the painter for its
// kind. The running y has to advance by each message's height whether it is drawn or not, or those
// after it would be misplaced.
void ChatPanel::Content::paint (juce::Graphics& g)
{
    // The painters add their areas again below. Without this the list would grow with each paint
    // and keep places that no longer exist.
    hits.clear();
    auto& msgs = owner.store.messages();
    // Writes top, textX and textY into messages the store hands out as const. These are the
    // positions that hit tests and selection use later.
    auto& mutableMsgs = const_cast<std::deque<ChatMsg>&> (msgs);   // paint records where each message sits

    if (flashIndex == -2 && juce::Time::getMillisecondCounter() - flashMs <= kFlashShowMs)
    {
        const auto f = theme::ui (10.5f, juce::Font::bold);
        const float w = f.getStringWidthFloat (flashText) + 26.0f;
        // The content scrolls under the viewport, so the view's position is added to keep the
        // notice at the top of the visible part.
        const float top = (float) owner.viewport->getViewPositionY() + 4.0f;
        const juce::Rectangle<float> r ((float) getWidth() / 2.0f - w / 2.0f, top, w, 18.0f);
        g.setColour (theme::inset.withAlpha (0.94f));
        g.fillRoundedRectangle (r, 9.0f);
        g.setColour (theme::good.withAlpha (0.303f));
        g.drawRoundedRectangle (r, 9.0f, 1.0f);
        g.setColour (theme::good.withAlpha (0.95f));
        g.setFont (f);
        g.drawText (flashText, r, juce::Justification::centred, false);
    }

    // The welcome disappears with the first user message. Producer texts or notes alone do not end
    // it.
    bool anyUser = false;
    for (const auto& m : msgs)
        anyUser |= m.kind == User || m.kind == RunHeader;   // folded runs are a conversation too
    if (! anyUser)
        paintWelcome (g);

    const float W = (float) getWidth(), O = W - 20.0f;
    const auto clip = g.getClipBounds().toFloat();
    // The same start as in syncContent(), which places live components. Both have to change
    // together.
    float y = topGap + chatlayout::kMessagesTop;
    for (int i = 0; i < (int) mutableMsgs.size(); ++i)
    {
        auto& m = mutableMsgs[(size_t) i];
        // Recorded before the visibility test, so messages outside the painted region have a
        // current top for messageAtY() too.
        m.top = y;
        const float h = m.height;
        // Skips folded messages and those outside the region to be painted. The margins allow for
        // drawing beyond a message's own box, such as the badge above a card; 30 pixels are kept
        // above the region and 4 below.
        if (m.folded || y > clip.getBottom() + 4.0f || y + h < clip.getY() - 30.0f)
        {
            // A run header outside the region still registers its bar, with the same rectangle as
            // when it is drawn below.
            if (! m.folded && m.kind == RunHeader)
                addHit ({ 14.0f, y + 3.0f, W - 28.0f, 18.0f }, kRunCode + m.run);
            y += h;
            continue;
        }
        switch (m.kind)
        {
            case User: case Producer: case Error:
                if (m.kind == Producer && m.thinking)
                {
                    // Thinking text has no bubble. It starts level with the bubbles' left edge,
                    // and its origin lies 10 pixels above the message's top.
                    m.textX = 24.0f;
                    m.textY = y - 14.0f + 4.0f;
                    paintSelection (g, m, i);
                    drawRuns (g, m);
                }
                else
                    paintBubble (g, m, i, y);
                break;
            case ToolPill: paintPill (g, m, i, y, O); break;
            case ActionPill: paintAction (g, m, y, O); break;
            case Info:
            {
                // A note counts as grouped when the message before or after it is a note as well;
                // the tests on i keep the first and last message from reading outside the list.
                const bool grouped = (i > 0 && msgs[(size_t) i - 1].kind == Info)
                                  || (i + 1 < (int) msgs.size() && msgs[(size_t) i + 1].kind == Info);
                paintInfo (g, m, i, y, W, O, grouped);
                break;
            }
            case TakeCard: paintTake (g, m, i, y, O); break;
            case Ears: paintEars (g, m, i, y, O); break;
            case Perception: paintTable (g, m, i, y, O); break;
            case Report: paintReport (g, m, i, y, O); break;
            case LiveComponent:
                // Paints just the backdrop and the mark. The component itself is a child placed by
                // syncContent(), which draws over this.
                g.setColour (juce::Colours::black.withAlpha (0.2f));
                g.fillRoundedRectangle (22.5f, y + 5.0f, W - 31.0f, h - 9.0f, 11.0f);
                g.setColour (theme::agent.withAlpha (0.16f));
                g.fillEllipse (4.0f, y + 5.0f, 16.0f, 16.0f);
                theme::spark (g, { 8.0f, y + 9.0f, 8.0f, 8.0f }, theme::agent);
                break;
            case BlindRound: paintBlind (g, m, y, O); break;
            case RunHeader:
            {
                // The bar is both the drawing and the click area. Its code carries the run's
                // number, not the message index, so it still names the same run when messages are
                // inserted before it.
                const juce::Rectangle<float> bar (14.0f, y + 3.0f, W - 28.0f, 18.0f);
                g.setColour (theme::inset.withAlpha (0.55f));
                g.fillRoundedRectangle (bar, 4.5f);
                g.setColour ((m.items.contains ("warn") ? theme::warn : theme::textMute).withAlpha (0.78f));
                g.setFont (theme::caps (7.5f));
                g.drawText ((m.expanded ? "v  " : ">  ") + m.text, juce::Rectangle<float> (24.0f, y + 3.0f, juce::jmax (0.0f, W - 48.0f), 18.0f),
                            juce::Justification::centredLeft, true);
                addHit (bar, kRunCode + m.run);
                break;
            }
        }
        y += h;
    }
}

//==============================================================================
ChatPanel::ChatPanel()
{
    setTitle ("Chat");
    setDescription ("Conversation with the producer");
    // Zero point for the ambient drawing's clock, so its time starts near 0 for this panel.
    epochMs = juce::Time::getMillisecondCounter();
    // The three parts are created before any callback is connected, because the lambdas below use
    // content, viewport and pill without checking them.
    jumpPill = std::make_unique<JumpPill>();
    viewport = std::make_unique<PinViewport>();
    content = std::make_unique<Content> (*this);

    // onSync is for changes that can move or resize messages and lays the content out again;
    // onRepaint is for those that need only new pixels. Both then tell the panel's own listener.
    store.onSync = [this] { syncContent(); changed(); };
    store.onRepaint = [this] { content->repaint(); changed(); };
    store.clearSelection = [this] { return content->clearSel(); };
    // Looks at the panel's callback when a component is dropped, not now, since the owner can set
    // it after construction.
    store.onLiveDropped = [this] (juce::Component* c)
    {
        if (onLiveDropped)
            onLiveDropped (c);
    };

    addAndMakeVisible (*viewport);
    // The false leaves ownership with the content pointer; the viewport would otherwise delete the
    // component as well.
    viewport->setViewedComponent (content.get(), false);
    viewport->setScrollBarsShown (true, false);
    // Added without being made visible: a new panel is pinned to the end until the user scrolls
    // away.
    addChildComponent (*jumpPill);
    viewport->onScrolled = [this] { viewScrolled(); };
    jumpPill->onClick = [this] { jumpToLatest(); };
    // Watches at rest for the offline header's slow blink.
    FrameTick::Client c;
    // Only while it shows: a hidden chat (the dock off) needs no frames.
    c.moving = [this] { return isAnimating(); };
    // Turns elapsed display frames into a number of fixed steps, which may be 0 or several. The
    // glow and the counters in step() therefore do not depend on the display's frame rate.
    c.frame = [this] (int frames) {
        for (int i = steps.take (frames); i > 0; --i)
            step();
    };
    c.watches = true;
    // Joined last, so no frame can reach a panel that is still being set up.
    frameTick = FrameTick::join (std::move (c));
}

ChatPanel::~ChatPanel()
{
    // Frames stop first, because step() uses the content and the store.
    frameTick.reset();
    // The store's callbacks refer to this panel and are cleared before its members go, so nothing
    // the store does during destruction can call back into it.
    store.onLiveDropped = nullptr;
    store.onSync = nullptr;
    store.onRepaint = nullptr;
    store.clearSelection = nullptr;
    // Detaches the content while both parts still exist; the viewport is not left holding a
    // pointer to a deleted component.
    viewport->setViewedComponent (nullptr, false);
}

juce::Viewport& ChatPanel::getViewport() noexcept { return *viewport; }
juce::Component& ChatPanel::getContent() noexcept { return *content; }
bool ChatPanel::isJumpPillShown() const { return jumpPill->isVisible(); }

void ChatPanel::changed()
{
    if (onChanged)
        onChanged();
}

void ChatPanel::add (int kind, juce::String text, juce::StringArray items) { store.add (kind, std::move (text), std::move (items)); }
void ChatPanel::addFinal (juce::String text) { store.addFinal (text); }
void ChatPanel::streamText (juce::String text, bool thinking) { store.streamText (std::move (text), thinking); }
void ChatPanel::setLiveHeight (juce::Component* c, int h) { store.setLiveHeight (c, h); }
void ChatPanel::setProposalPeaks (std::vector<float> p) { store.setProposalPeaks (std::move (p)); }
void ChatPanel::setPeaksOn (int kind, std::vector<float> p) { store.setPeaksOn (kind, std::move (p)); }
void ChatPanel::clear()
{
    // Set before the store is emptied, so that a sync this causes already treats the view as
    // following the end. A cleared chat thus starts out pinned.
    pinned = true;
    store.clear();
}
void ChatPanel::toggleRun (int run) { store.toggleRun (run); }

// Adds a component that lives inside the conversation. The store takes ownership and a height,
// while the content becomes the parent; syncContent() gives it its bounds.
juce::Component* ChatPanel::addLive (std::unique_ptr<juce::Component> c, int height)
{
    // The pointer is kept before the move, and the component joins the content first, so it
    // already has its parent when the store lays it out. A null component skips that and is left
    // to the store.
    auto* raw = c.get();
    if (raw != nullptr)
        content->addAndMakeVisible (raw);
    return store.addLive (std::move (c), height);
}

void ChatPanel::setStatusText (const juce::String& t)
{
    // An unchanged text costs no repaint, so callers may set it as often as they like. A change
    // repaints just the 32 pixel header that shows it.
    if (t == subtitle)
        return;
    subtitle = t;
    repaint (0, 0, getWidth(), 32);
}

void ChatPanel::setEngaged (bool e)
{
    store.engaged = e;
    // Wakes the frame tick so that the glow and header begin at once; step() then notices the
    // start of the engagement.
    if (e)
        frameTick.wake();
    repaint();
}

void ChatPanel::setOffline (bool o)
{
    store.offline = o;
    repaint();
}

// Switches between the header and the bare look. The viewport's top moves from 32 to 4 or back,
// hence the call to resized() and not just a repaint.
void ChatPanel::setBare (bool b)
{
    if (b == bare)
        return;
    bare = b;
    resized();
    repaint();
}

// Gives the short activity text for the header or the pill, and an empty one when idle or offline.
// Both painters test for a leading "quiet" to choose the warning colour, so that word must stay in
// front.
juce::String ChatPanel::pulseReadout() const
{
    if (! store.engaged || store.offline)
        return {};
    const auto now = store.counterMs();
    // Silence is tested before the rate. After 42500 ms without activity this gives "quiet 42s"; a
    // time stamp of 0 means there is nothing to measure from yet.
    if (store.lastActivityMs != 0 && now - store.lastActivityMs > 30000)
        return "quiet " + juce::String ((now - store.lastActivityMs) / 1000) + "s";
    // The rate is shown only while fresh, within 3999 ms of the last streamed text, and above 0.5,
    // so it cannot read as "~0 tok/s".
    if (store.lastStreamMs != 0 && now - store.lastStreamMs <= 3999 && store.tokRate > 0.5)
        return "~" + juce::String (juce::roundToInt (store.tokRate)) + " tok/s";
    return "...";
}

// Places the viewport and the pill, has the store measure the messages for the new width and then
// lays out the content once.
void ChatPanel::resized()
{
    // Setting the bounds moves the visible area, which would otherwise look like a user's scroll
    // and could unpin a chat that was at its end.
    viewport->suppress = true;
    const int top = bare ? 4 : 32;
    viewport->setBounds (0, top, getWidth(), juce::jmax (0, getHeight() - top));
    jumpPill->setBounds (getWidth() - 106, getHeight() - 32, 92, 22);
    const float width = chatlayout::messageWidth (viewport->getWidth());
    // Measuring may report a change through onSync. It is disconnected for the moment so that the
    // layout runs once, below, when the width and heights are final, and without calling
    // changed().
    store.onSync = nullptr;
    if (width != store.getWidth())
        store.setWidth (width);   // measures every message again
    else
        store.remeasureAll();
    // Has to be the same callback as in the constructor; a change to one belongs in the other.
    store.onSync = [this] { syncContent(); changed(); };
    syncContent();
    viewport->suppress = false;
}

// Brings the content in line with the store: its size, the gap above the messages, the bounds of
// live components and the scroll position. It must run after any change in message heights, or
// child components would drift from the painted messages.
void ChatPanel::syncContent()
{
    // Remembers the flag and restores it at the end, where setting it to false would be wrong:
    // resized() calls this with suppression already on and still needs it afterwards.
    const bool was = viewport->suppress;
    viewport->suppress = true;
    const float V = (float) juce::jmax (0, viewport->getMaximumVisibleHeight());
    const float total = store.getTotalHeight();
    content->topGap = chatlayout::topGap (V, total);
    const int W = (int) store.getWidth();
    // At least as tall as the visible area, so a short chat fills it and has nothing to scroll.
    // Otherwise the messages plus 14 pixels for the margins.
    content->setSize (W, juce::jmax ((int) V, (int) (total + 14.0f)));
    float y = 0;
    for (const auto& m : store.messages())
    {
        if (m.component != nullptr)
        {
            // Leaves 34 pixels for the margins beside a component. Below a content width of 75 it
            // stays at 40, so it does not shrink to nothing or go negative.
            const int cw = content->getWidth() < 75 ? 40 : content->getWidth() - 34;
            // A component is 12 pixels lower than its message, and a message under 45 high gives
            // it 32. A height of 100 makes it 88.
            const int ch = m.height < 45.0f ? 32 : (int) (m.height - 12.0f);
            // Adds up heights as paint() does and goes 4 pixels further down. With no gap, a
            // component in the first message sits at 0 + 8 + 0 + 4 = 12.
            m.component->setBounds (24, (int) (content->topGap + chatlayout::kMessagesTop + y + 4.0f), cw, ch);
            // A child draws itself, so skipping a folded message in paint() is not enough to hide
            // it.
            m.component->setVisible (! m.folded);
        }
        y += m.height;
    }
    content->repaint();
    // Nothing to scroll (a short chat, or one just switched to): following again.
    if (content->getHeight() <= viewport->getHeight())
        pinned = true;
    // While pinned, each layout moves the view to the end, which is how streamed text stays in
    // sight. Otherwise the position is left alone and the pill offers the way back.
    if (pinned)
    {
        viewport->setViewPosition (0, juce::jmax (0, content->getHeight() - viewport->getHeight()));
        jumpPill->setVisible (false);
    }
    else
        jumpPill->setVisible (true);
    viewport->suppress = was;
}

// Reached only by scrolls that are not suppressed. It decides whether the chat follows new
// messages from now on.
void ChatPanel::viewScrolled()
{
    // The distance from the bottom of the view to the end of the content. With content 1000 high,
    // a view of 400 and a position of 550 it is 50, so the chat is pinned; at 450 it is 150 and
    // the pill appears.
    const int d = content->getHeight() - viewport->getViewPositionY() - viewport->getHeight();
    const bool near = d <= 100;
    if (near != pinned)
    {
        pinned = near;
        jumpPill->setVisible (! near);
    }
}

// Pins first and then scrolls with suppression on, so this jump does not pass through
// viewScrolled().
void ChatPanel::jumpToLatest()
{
    pinned = true;
    jumpPill->setVisible (false);
    viewport->suppress = true;
    viewport->setViewPosition (0, juce::jmax (0, content->getHeight() - viewport->getHeight()));
    viewport->suppress = false;
}

// True while something still needs steps: an engagement, a glow that has not faded or a notice
// that has not ended. A new kind of animation has to be added here, or its frames may stop early.
bool ChatPanel::animating() const
{
    return store.engaged || glow > 0 || content->flashIndex != -1;
}

bool ChatPanel::isAnimating() const
{
    return animating() && isVisible();
}

bool ChatPanel::isAmbientDrawn() const
{
    return bare && cosmo::drawn ((float) getWidth(), (float) getHeight(), glow);
}

// One fixed step of animation. It follows the engaged state, moves the glow towards its target,
// repaints the parts that change and ends old notices.
void ChatPanel::step()
{
    // The target for the glow: 1 while engaged and online, otherwise 0. Going offline in the
    // middle of an engagement therefore fades it out.
    float a = 0;
    if (! store.engaged)
        wasEngaged = false;
    else
    {
        // Tells the store once per engagement, on the first step that sees it; wasEngaged is reset
        // as soon as a step finds the panel idle.
        if (! wasEngaged)
        {
            store.engagedRisingEdge();
            wasEngaged = true;
        }
        a = store.offline ? 0.0f : 1.0f;
    }
    if (a != glow || glow > 0.004f)
    {
        const bool wasGlowing = glow > 0;
        // Covers a tenth of the remaining distance each step, so from 0 towards 1 it goes 0.1,
        // 0.19, 0.271.
        glow += (a - glow) * 0.1f;
        // Approaching 0 by tenths would take forever to arrive, and animating() would keep asking
        // for frames. Below 0.004 it is set to exactly 0.
        if (glow < 0.004f && a <= 0)
            glow = 0;
        // The ambient band drifts slowly: a third of the steps (8 a second)
        // show it smoothly at a third of the cost; the last one clears it.
        if ((glow > 0 && (++bandSteps % 3) == 0) || (wasGlowing && glow == 0))
            repaint (0, getHeight() - 118, getWidth(), 118);
    }
    // While engaged, the moving dots and the sweep need the top strip repainted on each step. When
    // merely offline, one step in twelve is enough.
    if (store.engaged)
        repaint (0, 0, getWidth(), 32);
    else if (store.offline && (++tickCount % 12) == 0)
        repaint (0, 0, getWidth(), 32);
    if (content->flashIndex != -1)
    {
        // Ends the notice only after its drawing time is over. The repaint below runs on this last
        // step too, which removes what is left of it.
        if (juce::Time::getMillisecondCounter() - content->flashMs > kFlashEndMs)
            content->flashIndex = -1;
        content->repaint();
    }
}

void ChatPanel::paint (juce::Graphics& g)
{
    // In the bare look the status is drawn by paintOverChildren() and the background is left to
    // whatever lies behind the panel.
    if (bare)
        return;
    paintHeader (g);
}

// Draws the panel's background, the faint marks behind an almost empty chat, and the header with
// its status. The part after the early return is for the working state alone.
void ChatPanel::paintHeader (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight(), hh = juce::jmin (h, 32.0f);
    g.setColour (theme::panel);
    g.fillRoundedRectangle (0, 0, w, h, 12.0f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 12.0f, 1.0f);
    // These marks belong to the panel and do not scroll with the content, so they show only at the
    // very top and when the gap is large enough to hold them.
    if (content->topGap > 140.0f && viewport->getViewPositionY() < 1)
    {
        // 45 percent of the gap, at most 120: a gap of 200 gives a mark of 90 pixels.
        const float e = juce::jmin (0.45f * content->topGap, 120.0f);
        const float top = (float) viewport->getY() + (content->topGap - e) * 0.42f + 40.0f;
        theme::spark (g, { w / 2.0f - e / 2.0f, top, e, e }, theme::agent.withAlpha (0.055f));
        theme::spark (g, { w / 2.0f + e * 0.3f, top + e * 0.6f, 0.4f * e, 0.4f * e }, theme::accent.withAlpha (0.045f));
    }
    {
        juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (0, 0, (int) w, (int) hh);
        g.setColour (theme::panelHi.withAlpha (0.6f));
        g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, 31.0f, 11.0f);
        g.setGradientFill (juce::ColourGradient (theme::accent.withMultipliedAlpha (0.5f), 0, 0,
                                                 theme::accentB.withMultipliedAlpha (0.5f), w, 0, false));
        g.fillRect (0.0f, hh - 1.5f, w, 1.5f);
    }
    theme::spark (g, { 12.0f, hh / 2.0f - 6.0f, 12.0f, 12.0f }, theme::agent);
    g.setColour (theme::text);
    g.setFont (theme::ui (12.0f, juce::Font::bold));
    g.drawText ("PRODUCER AGENT", juce::Rectangle<float> (32.0f, 0, 130.0f, hh), juce::Justification::centredLeft, false);
    const bool eng = store.engaged, off = store.offline;
    // Offline wins over engaged, and engaged over idle; the test further down follows the same
    // order.
    g.setColour (off ? theme::bad : eng ? theme::warn : theme::good);
    g.fillEllipse (165.0f, hh / 2.0f - 3.0f, 6.0f, 6.0f);
    if (off)
    {
        g.setColour (theme::bad.withAlpha (0.9f));
        g.setFont (theme::ui (10.0f, juce::Font::bold));
        g.drawText ("OFFLINE - restarting", juce::Rectangle<float> (176.0f, 0, 120.0f, hh), juce::Justification::centredLeft, false);
    }
    if (! eng || off)
    {
        g.setColour (theme::textMute);
        g.setFont (theme::ui (10.0f));
        g.drawText (subtitle, juce::Rectangle<float> (12.0f, 0, juce::jmax (0.0f, w - 24.0f), hh), juce::Justification::centredRight, true);
        return;
    }
    const auto ms = juce::Time::getMillisecondCounter();
    const float K = juce::jmax (0.0f, w - 24.0f);
    // The light on the header's lower edge runs from -20 to w + 70 in 1400 ms and then starts
    // over. For a width of 300, halfway through it stands at 390 * 0.5 - 20 = 175.
    const float head = (w + 90.0f) * (float) (ms % 1400) / 1400.0f - 20.0f;
    // The tail is at most 70 long and shorter near the left edge, where it starts at x = 1. While
    // the head is still outside, it comes out too small and the sweep is skipped.
    const float tail = juce::jmin (head - 1.0f, 70.0f);
    if (tail > 2.0f)
    {
        juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (0, 0, (int) w, (int) hh);
        g.setGradientFill (juce::ColourGradient (juce::Colours::transparentWhite, head - tail, 0,
                                                 juce::Colours::white.withAlpha (0.55f), head, 0, false));
        g.fillRect (head - tail, hh - 1.5f, tail, 1.5f);
    }
    g.setColour (theme::warn.withAlpha (0.92f));
    g.setFont (theme::ui (10.0f, juce::Font::bold));
    // For a width of 300, K is 276 and the word takes 196 to 256, just before the dots at 262. In
    // a narrow header the limits by K keep the widths from turning negative.
    g.drawText ("composing", juce::Rectangle<float> (12.0f + K - juce::jmin (K, 92.0f), 0, juce::jmin (K, 60.0f), hh),
                juce::Justification::centredLeft, false);
    dots (g, w - 38.0f, 9.0f, hh / 2.0f, theme::warn, ms);
    const auto readout = pulseReadout();
    if (readout.isNotEmpty())
    {
        g.setColour ((readout.startsWith ("quiet") ? theme::warn : theme::textMute).withAlpha (0.85f));
        g.setFont (theme::mono (8.5f));
        // The readout's right end is 104 pixels from the edge, which is where "composing" begins
        // in a header of normal width.
        const float rw = juce::jmin (w, 240.0f);
        g.drawText (readout, juce::Rectangle<float> (w - rw, 0, juce::jmax (0.0f, rw - 104.0f), hh), juce::Justification::centredRight, false);
    }
}

// The bare look's status, drawn after the children so that it lies on top of the messages. With
// the header showing, paint() has done this work already.
void ChatPanel::paintOverChildren (juce::Graphics& g)
{
    if (! bare)
        return;
    const float w = (float) getWidth();
    // Fades the messages out under the top edge, but only once the view has been scrolled, so the
    // first message is not darkened at rest.
    if (viewport->getViewPositionY() > 4)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0a0b12).withAlpha (0.85f), 0, 0,
                                                 juce::Colour (0xff0a0b12).withAlpha (0.0f), 0, 26.0f, false));
        g.fillRect (0.0f, 0.0f, w, 26.0f);
    }
    // The ambient animation behind the chat while the producer works.
    cosmo::draw (g, w, (float) getHeight(), glow,
                 (double) (juce::Time::getMillisecondCounter() - epochMs) / 1000.0);
    if (! store.engaged && ! store.offline)
        return;
    const bool off = store.offline;
    const juce::String label = off ? "OFFLINE - restarting" : "composing";
    const auto tone = off ? theme::bad : theme::warn;
    const auto readout = pulseReadout();
    const auto lf = theme::ui (10.0f, juce::Font::bold), rf = theme::mono (8.5f);
    // Label, readout and the fixed parts: 60 pixels for the spark, the dots and padding, or 34
    // offline, where there are no dots. Offline the readout is empty too and adds nothing.
    const float m = lf.getStringWidthFloat (label) + (readout.isEmpty() ? 0.0f : rf.getStringWidthFloat (readout) + 12.0f) + (off ? 34.0f : 60.0f);
    const juce::Rectangle<float> pill (w / 2.0f - m / 2.0f, 6.0f, m, 22.0f);
    g.setColour (juce::Colour (0xff0c0e15).withAlpha (0.82f));
    g.fillRoundedRectangle (pill, 11.0f);
    g.setColour (juce::Colours::white.withAlpha (0.035f));
    g.fillRoundedRectangle (pill, 11.0f);
    g.setColour (tone.withAlpha (0.248f));
    g.drawRoundedRectangle (pill, 11.0f, 1.0f);
    theme::spark (g, { pill.getX() + 8.0f, pill.getCentreY() - 5.0f, 10.0f, 10.0f }, theme::agent.withAlpha (0.9f));
    g.setColour (tone.withAlpha (0.95f));
    g.setFont (lf);
    g.drawText (label, pill.withTrimmedLeft (23.0f), juce::Justification::centredLeft, false);
    if (readout.isNotEmpty())
    {
        g.setColour ((readout.startsWith ("quiet") ? theme::warn : theme::textMute).withAlpha (0.9f));
        g.setFont (rf);
        // The readout ends 40 pixels before the pill's right edge, 8 short of the dots, and begins
        // 9 pixels after the label; those numbers follow from the width worked out above.
        g.drawText (readout, pill.withWidth (m - 40.0f), juce::Justification::centredRight, false);
    }
    if (! off)
        dots (g, pill.getRight() - 32.0f, 8.0f, pill.getCentreY(), theme::warn, juce::Time::getMillisecondCounter());
}

//==============================================================================
juce::String ChatPanel::selectionText() const
{
    return chatlayout::selectionText (messages(), content->anchor, content->caret);
}

// Returns false when nothing is selected, leaving clipboard and notices alone. keyPressed() passes
// this on, so the copy key stays free for others.
bool ChatPanel::copySelection()
{
    const auto t = selectionText();
    if (t.isEmpty())
        return false;
    juce::SystemClipboard::copyTextToClipboard (t);
    content->flash (-2, "copied");
    return true;
}

// Spans from the first to the last message that has display lines, since those without have
// nothing to highlight. If there are none, the selection remains as it is.
void ChatPanel::selectAll()
{
    const auto& msgs = messages();
    int first = -1, last = -1;
    for (int i = 0; i < (int) msgs.size(); ++i)
        if (! msgs[(size_t) i].lines.empty())
        {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first >= 0)
    {
        content->anchor = { first, 0 };
        content->caret = { last, msgs[(size_t) last].plain.length() };
    }
    content->repaint();
}

void ChatPanel::clearSelection() { content->clearSel(); }

// Takes the positions as given, without limits; the caller has to pass ones that exist in the
// conversation.
void ChatPanel::select (ChatSelPt a, ChatSelPt c)
{
    content->anchor = a;
    content->caret = c;
    content->repaint();
}

void ChatPanel::copyConversation()
{
    juce::SystemClipboard::copyTextToClipboard (chatlayout::conversationText (messages()));
    content->flash (-2, "conversation copied");
}

// Prefers the plain text of the layout, and falls back to the message's own text where there is
// none. An index out of range is ignored.
void ChatPanel::copyMessage (int i)
{
    if (i < 0 || i >= (int) messages().size())
        return;
    const auto& m = messages()[(size_t) i];
    juce::SystemClipboard::copyTextToClipboard (m.plain.isNotEmpty() ? m.plain : m.text);
    // The badge appears on messages whose painter calls drawCopied(), such as bubbles and cards.
    content->flash (i, "copied");
}

// Describes the newest blind round in one line, for example "n=2 labels=A,B picked=- hitsPlay=2
// hitsPick=2". The hit counts come from the last paint, so they are 0 for a round that has not
// been drawn.
juce::String ChatPanel::blindCensus() const
{
    const auto& msgs = messages();
    for (auto it = msgs.rbegin(); it != msgs.rend(); ++it)
        if (it->kind == BlindRound)
        {
            juce::StringArray labels;
            // Each group of four starts with its label, hence the step of 4.
            for (int k = 0; k < it->items.size(); k += 4)
                labels.add (it->items[k]);
            int play = 0, pick = 0;
            for (const auto& h : content->hits)
            {
                play += (h.code >= 20 && h.code <= 27) ? 1 : 0;
                pick += (h.code >= 40 && h.code <= 47) ? 1 : 0;
            }
            return "n=" + juce::String (it->items.size() / 4) + " labels=" + labels.joinIntoString (",") + " picked="
                 + (it->text.isEmpty() ? juce::String ("-") : it->text) + " hitsPlay=" + juce::String (play)
                 + " hitsPick=" + juce::String (pick);
        }
    return "n=0";
}

// Clicks a button by its code, as the mouse would: it builds a release at the centre of the area
// and hands it to mouseUp(). Returns false when the last paint registered no such code; true means
// the click was delivered, not that a callback was set.
bool ChatPanel::clickAction (int code)
{
    for (const auto& h : content->hits)
        if (h.code == code)
        {
            // mouseUp() looks up the area again from this point, so if another area added earlier
            // covers the centre, that one gets the click.
            const auto c = h.area.getCentre();
            const auto e = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), c, juce::ModifierKeys(),
                                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, content.get(), content.get(), juce::Time::getCurrentTime(), c,
                                             juce::Time::getCurrentTime(), 1, false);
            content->mouseUp (e);
            return true;
        }
    return false;
}

// The codes in the order they were painted. The same code can appear twice, for example when two
// open blind rounds are in view.
std::vector<int> ChatPanel::hitCodes() const
{
    std::vector<int> codes;
    for (const auto& h : content->hits)
        codes.push_back (h.code);
    return codes;
}

} // namespace veskdaw
