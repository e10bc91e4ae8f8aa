/*
 * Shows the effect chain of one target, a track, a bus or the master, as a scrolling row of
 * modules with knobs, and turns clicks, drags and knob moves into calls on the panel's callbacks.
 * Choosing a target or running an edit leads to refreshTarget, which destroys the modules and
 * builds new ones from the chain. Painting also records the clickable areas in hits, which
 * mouseDown then searches. Chain edits pass through runEdit to onChainEdit; those begun inside a
 * module are posted first, because the rebuild deletes that module. The master target adds a
 * verdict card whose layout serves both painting and the mouse wheel.
 */
#include "FxRackPanel.h"

#include <commands/look/Theme.h>

#include <cmath>

namespace veskdaw::rack
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// Angles run clockwise from twelve o'clock, as in juce::Path: 1.25 pi is lower left and 2.75 pi
// lower right, a sweep of 1.5 pi or 270 degrees with the gap at the bottom. The sweep is written
// out as 1.5f * pi in RackKnob::paint, so change both together.
constexpr float arcStart = 1.25f * pi, arcEnd = 2.75f * pi;

// Runs a callback if one is set and does nothing otherwise, so an owner may leave hooks empty.
// What the callback returns is dropped; where the answer matters, as with onKnob and onChainEdit,
// the code calls the hook itself.
template <typename Fn, typename... Args>
void call (const Fn& fn, Args&&... args)
{
    if (fn)
        fn (std::forward<Args> (args)...);
}

void insetSlot (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (theme::inset.withAlpha (0.55f));
    g.fillRoundedRectangle (r, 8.0f);
    // The shade fades out within the top 7 pixels; below that the gradient is transparent, so
    // filling the whole slot again darkens just its upper edge.
    juce::ColourGradient shade (juce::Colours::black.withAlpha (0.3f), r.getX(), r.getY(), juce::Colours::transparentBlack,
                                r.getX(), r.getY() + 7.0f, false);
    g.setGradientFill (shade);
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (juce::Colours::white.withAlpha (0.045f));
    g.drawRoundedRectangle (r.reduced (0.5f), 8.0f, 1.0f);
}

// The text broken into rows no wider than `width`: at a blank where one
// falls in the row, else inside a word wider than the row alone.
juce::StringArray wrapRows (const juce::String& text, const juce::Font& font, float width)
{
    // Empty text gives no rows at all, so a caller that needs a line of height must see to it
    // itself, as verdictLayoutIn does with its minimum of one row.
    juce::StringArray rows;
    auto rest = text;
    while (rest.isNotEmpty())
    {
        if (theme::measure (font, rest) <= width)
        {
            rows.add (rest);
            break;
        }
        // Starting at one makes each pass use up at least a character, so the loop ends even when
        // width is zero or narrower than a single letter.
        int n = 1; // the longest start that fits, one character at least
        while (n < rest.length() && theme::measure (font, rest.substring (0, n + 1).trimEnd()) <= width)
            ++n;
        // The search takes in one character past the fit, so a blank right after the last fitting
        // word counts. With "ab cd" and room for "ab", n grows to 3 since the trailing blank is
        // trimmed before measuring, the last blank is at 2, the row is "ab" and the rest "cd".
        const int blank = rest.substring (0, n + 1).lastIndexOfChar (' ');
        // A blank at 0 would give an empty row and -1 means there is none; both cut at n instead,
        // inside the word if need be.
        const int cut = blank > 0 ? blank : n;
        rows.add (rest.substring (0, cut).trimEnd());
        rest = rest.substring (cut).trimStart();
    }
    return rows;
}

void plus (juce::Graphics& g, juce::Point<float> c, float alpha)
{
    g.setColour (theme::good.withAlpha (alpha));
    g.fillRoundedRectangle (juce::Rectangle<float> (14.0f, 2.2f).withCentre (c), 1.1f);
    g.fillRoundedRectangle (juce::Rectangle<float> (2.2f, 14.0f).withCentre (c), 1.1f);
}
} // namespace

//==============================================================================
FxRackPanel::FxRackPanel()
{
    // The content lets clicks through but its modules take theirs. The add slots are painted by
    // the panel underneath, so a click between or after the modules has to reach the panel's own
    // mouseDown.
    content.setInterceptsMouseClicks (false, true);
    // The false keeps ownership here: content is a member, and the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (false, true, false, true);
    viewport.setScrollBarThickness (8);
    // The rail and the add slot are painted by the panel at a place that depends on the scroll
    // position, and so is the slot's click area, so scrolling has to repaint the panel and not
    // just the content.
    viewport.onVisibleAreaChanged = [this] { repaint(); };
    addAndMakeVisible (viewport);
    setTitle ("Effect rack");
    // Watches at rest: knobs follow automation and outside changes.
    FrameTick::Client c;
    c.moving = [this] { return isShowing() && (checking || mastering); };
    c.frame = [this] (int frames) {
        for (int i = steps.take (frames); i > 0; --i)
            step();
    };
    c.watches = true;
    frameTick = FrameTick::join (std::move (c));
}

FxRackPanel::~FxRackPanel()
{
    // The tick goes first, as its callbacks capture this and walk the modules. The modules follow
    // while the rest of the panel still stands, since they hold a reference to it.
    frameTick.reset();
    modules.clear();
}

//==============================================================================
void FxRackPanel::open (Target t)
{
    // Normalises what the caller passes: the master has no owner, so it gets 0, and a negative
    // index becomes 0. An index past the end is kept; chainOf decides what that yields when the
    // modules are built.
    t.owner = t.kind == Kind::master ? 0 : juce::jmax (0, t.owner);
    shown = t;
    // Remembered so that the chip row can still offer this track while a bus or the master is
    // shown.
    if (t.kind == Kind::track)
        lastTrackIndex = t.owner;
    // The pointed index is a position in the old chain and would mark an unrelated effect in the
    // new one, so it is dropped before the rebuild.
    clearPoint();
    refreshTarget();
    repaint();
}

// The chip row's way to change target. Unlike open it takes the owner as given, so its callers
// clamp the index first.
void FxRackPanel::switchTo (Target t)
{
    shown = t;
    if (t.kind == Kind::track)
        lastTrackIndex = t.owner;
    clearPoint();
    refreshTarget();
}

// Rebuilds every module from the chain as it stands now. All Module and RackKnob objects die here,
// so no member of either may reach this directly and then go on using its own fields; postEdit
// exists for that.
void FxRackPanel::refreshTarget()
{
    while (! modules.empty())
        modules.pop_back();
    if (const auto* chain = chainOf (song, shown))
        for (int i = 0; i < (int) chain->size(); ++i)
        {
            // The module's constructor looks up its chain entry and plug-in by this index, so
            // modules and chain entries must stay in the same order.
            modules.push_back (std::make_unique<Module> (*this, i));
            content.addAndMakeVisible (*modules.back());
        }
    // Drops a mark that lies past the end of a shortened chain: with 3 modules left, index 3 goes
    // and 2 stays. The cast to int matters, since -1 compared with an unsigned size would count as
    // huge.
    if (pointedIndex >= (int) modules.size())
        pointChanged (-1);
    resized();
    repaint();
}

int FxRackPanel::knobCount() const
{
    int n = 0;
    for (const auto& m : modules)
        n += (int) m->knobs.size();
    return n;
}

//==============================================================================
// Chain edits.

bool FxRackPanel::runEdit (const ChainEdit& e)
{
    const auto* chain = chainOf (song, shown);
    if (chain == nullptr || ! changesChain (*chain, e) || ! onChainEdit)
        return false;
    const int after = pointAfter (pointedIndex, e);
    // a refused edit (a take waits) leaves the pointer where it was
    const bool changed = onChainEdit (e);
    // Moved before the rebuild, so the range check in refreshTarget sees the new index. The old
    // one could lie past the end of the shorter chain and be cleared, with an extra onPointChanged
    // call.
    if (changed && after != pointedIndex)
        pointChanged (after);
    refreshTarget();
    return changed;
}

// Runs the edit from the message loop, after the mouse handler that asked for it has returned,
// since the rebuild deletes the module whose handler that is. The edit is captured by copy, and
// the weak reference covers a panel closed in the meantime.
void FxRackPanel::postEdit (const ChainEdit& e)
{
    juce::WeakReference<FxRackPanel> self (this);
    juce::MessageManager::callAsync ([self, e] {
        if (auto* p = self.get())
            p->runEdit (e);
    });
}

// Runs at once: its caller here is the add menu's callback, which belongs to the panel and not to
// a module. The edits below start in module handlers and are posted.
void FxRackPanel::addFx (const SongFx& fx) { runEdit (ChainEdit::add (fx)); }
void FxRackPanel::removeFx (int i) { postEdit (ChainEdit::remove (i)); }
void FxRackPanel::moveFx (int i, int delta) { postEdit (ChainEdit::move (i, delta)); }
void FxRackPanel::moveFxTo (int from, int to) { postEdit (ChainEdit::moveTo (from, to)); }
void FxRackPanel::toggleBypass (int i) { postEdit (ChainEdit::bypass (i)); }
void FxRackPanel::replaceFx (int i, const SongFx& fx) { postEdit (ChainEdit::replace (i, fx)); }

// Tells the owner that a knob gesture is over, once the slider's own callback has returned. A
// handler that rebuilt the rack straight away would delete the knob while it was still running.
void FxRackPanel::postKnobEnd()
{
    juce::WeakReference<FxRackPanel> self (this);
    juce::MessageManager::callAsync ([self] {
        if (auto* p = self.get())
            call (p->onKnobEnd);
    });
}

//==============================================================================
void FxRackPanel::pointChanged (int newIndex)
{
    // An unchanged index stops here, so onPointChanged fires for real changes and not when, say,
    // clearPoint finds nothing marked.
    if (pointedIndex == newIndex)
        return;
    pointedIndex = newIndex;
    // The index is already stored, so a handler that reads it back gets the new one.
    call (onPointChanged);
    // The old mark has to vanish and the new one appear; repainting every module covers both.
    for (auto& m : modules)
        m->repaint();
}

// Pointing at the marked module again takes the mark away; -1 stands for no mark.
void FxRackPanel::togglePoint (int i) { pointChanged (pointedIndex == i ? -1 : i); }
void FxRackPanel::clearPoint() { pointChanged (-1); }

// Takes x in the content's coordinates, the same as the module bounds it is compared with. The
// slot counts gaps, not modules: 0 lies before the first module and n after module n - 1.
void FxRackPanel::updateDragInsert (int x)
{
    std::vector<juce::Rectangle<int>> boxes;
    for (auto& m : modules)
        boxes.push_back (m->getBounds());
    const int slot = insertSlotAt (boxes, x);
    // A drag sends many events within one gap, so the panel repaints just when the marker has to
    // jump.
    if (slot != dragInsert)
    {
        dragInsert = slot;
        repaint();
    }
}

// Fills items as well as the menu: entry i has the id firstId + i, and the caller turns the chosen
// id back into items[id - firstId]. The list must therefore outlive the menu, and firstId must
// keep clear of the caller's own ids.
juce::PopupMenu FxRackPanel::addMenu (int firstId, std::vector<AddItem>& items) const
{
    items = addMenuItems (listFaustFx ? listFaustFx() : juce::StringArray(),
                          listVst3Inserts ? listVst3Inserts() : juce::StringArray(),
                          listClapInserts ? listClapInserts() : juce::StringArray());
    juce::PopupMenu m;
    juce::String section;
    // The Faust header appears whenever a lister is set, even if it returns nothing. Since section
    // then already holds that name, the loop does not add the header again for the first Faust
    // item.
    if (listFaustFx)
        m.addSectionHeader (section = "FAUST FX");
    for (size_t i = 0; i < items.size(); ++i)
    {
        // A header is added wherever the section differs from the one before, so items of one
        // section have to stand together in the list or their header would repeat.
        if (items[i].section != section)
            m.addSectionHeader (section = items[i].section);
        // Without an edit handler the items still show but cannot be picked.
        m.addItem (firstId + (int) i, items[i].label, onChainEdit != nullptr);
    }
    return m;
}

void FxRackPanel::showAddMenu()
{
    // The menu opens asynchronously and this method returns at once, so the callback shares
    // ownership of the list.
    auto items = std::make_shared<std::vector<AddItem>>();
    auto menu = addMenu (1, *items);
    juce::WeakReference<FxRackPanel> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options(), [self, items] (int r) {
        // A dismissed menu answers 0, which the range test rejects. Ids start at 1 here, so answer
        // 1 picks items[0].
        if (auto* p = self.get())
            if (r >= 1 && r <= (int) items->size())
                p->addFx ((*items)[(size_t) (r - 1)].fx);
    });
}

void FxRackPanel::askAgent()
{
    // An empty prompt, which askPrompt may return for the current verdict, sends nothing to the
    // agent.
    const auto prompt = rack::askPrompt (verdict);
    if (prompt.isNotEmpty() && onAskAgent)
        onAskAgent (prompt);
}

// Answers from the areas recorded by the last paint, with the same first-match order as mouseDown.
// A panel that has not been painted yet has no hits.
juce::String FxRackPanel::hitAt (juce::Point<float> p) const
{
    for (const auto& h : hits)
        if (h.area.contains (p))
            return h.id;
    return {};
}

// Sums up the rack's state in one line of text. The verdict field is "-" away from the master,
// "none" when no card can be read, and otherwise the result with the number of checks: a failing
// card with six checks gives "FIX:6".
juce::String FxRackPanel::census() const
{
    int gaps = 0, notes = 0;
    for (const auto& m : modules)
    {
        // Counts a module as unbound when it has no plug-in behind it. A vst3 is left out of the
        // count even when it is not loaded.
        gaps += m->livePlugin || m->vst3 ? 0 : 1;
        notes += m->quarantined ? 1 : 0;
    }
    const auto card = VerdictCard::read (verdict);
    const juce::String kind = shown.kind == Kind::master ? "master" : shown.kind == Kind::bus ? "bus" : "track";
    return "target=\"" + targetName() + "\" kind=" + kind + " modules=" + juce::String (moduleCount())
           + " knobs=" + juce::String (knobCount()) + " unbound=" + juce::String (gaps) + " quarantined="
           + juce::String (notes) + " verdict="
           + (shown.kind != Kind::master ? juce::String ("-")
              : ! card.valid             ? juce::String ("none")
                                         : (card.pass ? "PASS" : "FIX") + juce::String (":") + juce::String ((int) card.checks.size()));
}

//==============================================================================
void FxRackPanel::step()
{
    if (! isShowing())
        return;
    syncKnobs();
    if (checking || mastering)
        repaint (getWidth() - 276, 0, 276, 32);
}

void FxRackPanel::syncKnobs()
{
    for (auto& m : modules)
        for (auto& k : m->knobs)
            if (k->param != nullptr && ! k->isMouseButtonDown())
                k->setValue (k->param->getCurrentValue(), juce::dontSendNotification);
}

//==============================================================================
void FxRackPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    int vw = juce::jmax (W - 16, 0);
    // Makes room for the verdict card, down to a width of zero. At W = 1000 the viewport is 984 -
    // 274 = 710 wide and ends at 718, and the card starts at W - 276 = 724, which leaves a gap of
    // 6.
    if (shown.kind == Kind::master)
        vw -= juce::jmin (vw, 274);
    viewport.setBounds (8, 30, vw, juce::jmax (H - 26, 8) - 8);
    // At H = 200 the viewport is 166 high and a module 156. From y = 2 it ends at 158, the height
    // given to content below, which is also what the 8 pixel scroll bar leaves free. Change these
    // figures together or the row is cut off or hidden by the bar.
    const int mh = juce::jmax (H - 26, 78) - 18;
    int x = 2;
    for (auto& m : modules)
    {
        m->setBounds (x, 2, moduleWidth ((int) m->knobs.size()), mh);
        x += m->getWidth() + 8;
    }
    // The place where the next module would start. Paint puts the add slot there, so the content
    // is made 134 wider than this: 124 for the slot and 10 to spare.
    contentExtent = x;
    content.setSize (juce::jmax (viewport.getWidth(), modules.empty() ? contentExtent + 2 : contentExtent + 134),
                     juce::jmax (H - 26, 17) - 16);
}

// Draws one chip at the left end of row, records its click area and shortens row so that the next
// chip follows on. Text, id and arg are bound together here: mouseDown acts on id and takes arg as
// the owner's index.
void FxRackPanel::chip (juce::Graphics& g, juce::Rectangle<int>& row, const juce::String& text, juce::Colour colour,
                        bool selected, const juce::String& id, int arg)
{
    const auto font = theme::ui (10.0f, juce::Font::bold);
    const int w = (int) (theme::measure (font, text) + 20.0f);
    // A chip that does not fit is left out whole, with no click area. The row stays as it was, so
    // a shorter chip after it may still find room.
    if (row.getWidth() < w + 4)
        return;
    const auto r = row.removeFromLeft (w).withTrimmedTop (1).withHeight (juce::jmax (row.getHeight() - 2, 0)).toFloat();
    const bool hover = r.contains (hoverPoint);
    theme::chip (g, r, colour, text, font, selected ? 0.3f : hover ? 0.19f : 0.1f, selected ? 0.95f : hover ? 0.7f : 0.4f,
                 selected);
    hits.push_back ({ r, id, arg });
    row.removeFromLeft (juce::jmin (5, row.getWidth()));
}

void FxRackPanel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const auto k = kindColour (shown);
    g.fillAll (theme::bg);
    g.setGradientFill (juce::ColourGradient (k.withAlpha (0.1f), 0.0f, 0.0f, k.withAlpha (0.0f), 420.0f, 0.0f, false));
    g.fillRect (0, 0, W, 26);
    g.setColour (theme::line);
    g.fillRect (0, 25, W, 1);

    // Rebuilt on each paint, since widths, scrolling and target all move the areas. This stays
    // complete when just a strip was marked dirty: the method still runs to its end and the clip
    // limits the drawing alone. Order counts, because the first area that contains a click wins.
    hits.clear();
    juce::Rectangle<int> row (10, 3, juce::jmax (W - 20, 0), 20);
    g.setColour (k.withAlpha (0.95f));
    g.fillRoundedRectangle (2.0f, 4.0f, 3.5f, 18.0f, 1.75f);
    g.setColour (theme::textMute);
    g.setFont (theme::caps (9.0f));
    g.drawText ("RACK", row.removeFromLeft (juce::jmin (38, row.getWidth())), juce::Justification::centredLeft);

    // leave the close box out of the chip row
    const int s = juce::jmin (juce::jmax (W - 16, 0), 20);
    const int closeX = juce::jmax (W - 16, 0) - s + 8;
    row.setRight (juce::jmin (row.getRight(), closeX));
    if (song != nullptr)
    {
        // One track chip at most: the shown track, or the last one shown while a bus or the master
        // is open. The range test below covers a song that has fewer tracks by now.
        const int t = shown.kind == Kind::track ? shown.owner : lastTrackIndex;
        if (t >= 0 && t < (int) song->tracks.size())
            chip (g, row, song->tracks[(size_t) t].name, theme::trackColour (t % 10), shown.kind == Kind::track, "track", t);
        for (int b = 0; b < (int) song->buses.size(); ++b)
            chip (g, row, "bus:" + song->buses[(size_t) b].id, theme::accentB, shown.kind == Kind::bus && shown.owner == b,
                  "bus", b);
        chip (g, row, "MASTER", kindColour ({ Kind::master, 0 }), shown.kind == Kind::master, "master", 0);
        row.removeFromLeft (juce::jmin (8, row.getWidth()));
        chip (g, row, "+ FX", theme::good, false, "add", 0);
    }

    g.setColour (theme::textDim);
    const float cw = juce::jmin (8.0f, (float) juce::jmax (s - 6, 0));
    const float cx = (float) closeX + 6.0f;
    g.drawLine (cx, 9.0f, cx + cw, 17.0f, 1.4f);
    g.drawLine (cx, 17.0f, cx + cw, 9.0f, 1.4f);
    hits.push_back ({ { (float) closeX + 1.0f, 4.0f, (float) juce::jmax (s - 2, 0), 18.0f }, "close", 0 });

    const auto* chain = chainOf (song, shown);
    const auto vp = viewport.getBounds();
    if (chain != nullptr && ! chain->empty())
    {
        g.setColour (k.withAlpha (0.16f));
        g.fillRoundedRectangle ((float) vp.getX() + 2.0f, (float) vp.getCentreY() - 4.75f, (float) vp.getWidth() - 4.0f, 1.5f,
                                0.75f);
        // From content to panel coordinates: with the viewport at x = 8, an extent of 300 and the
        // view scrolled by 100, the slot starts at 208. It is drawn once more than 20 pixels of it
        // would show.
        const int gx = vp.getX() + contentExtent - viewport.getViewPositionX();
        if (gx < vp.getRight() - 20)
        {
            const juce::Rectangle<float> slot ((float) gx, (float) vp.getY() + 2.0f, 124.0f,
                                               (float) juce::jmax (vp.getHeight(), 70) - 12.0f);
            juce::Graphics::ScopedSaveState keep (g);
            // The slot may run past the viewport's right edge, where the verdict card can lie, so
            // both the drawing and the click area recorded below are cut to the viewport.
            g.reduceClipRegion (vp);
            insetSlot (g, slot);
            g.setColour (theme::textMute.withAlpha (0.5f));
            g.fillEllipse (slot.getX() + 8.0f, slot.getY() + 7.5f, 5.0f, 5.0f);
            // The number the new effect would get, padded to two digits: two modules show "03",
            // nine show "10".
            const int next = (int) chain->size() + 1;
            g.setColour (theme::textMute.withAlpha (0.7f));
            g.setFont (theme::mono (8.0f, juce::Font::bold));
            g.drawText ((next < 10 ? "0" : "") + juce::String (next), juce::Rectangle<float> (slot.getX() + 18.0f, slot.getY() + 4.0f, 22.0f, 12.0f),
                        juce::Justification::centredLeft);
            plus (g, { slot.getX() + 62.0f, slot.getCentreY() }, 0.45f);
            hits.push_back ({ slot.getIntersection (vp.toFloat()), "add", 0 });
        }
    }
    else if (chain != nullptr)
    {
        // An existing but empty chain shows up to three numbered placeholders in the middle, as
        // many as fit the height. In a viewport 100 high the second ends at 56 + 44 = 100 and
        // still fits; the third would need 148 and is left out.
        const int sw = juce::jmin (vp.getWidth(), 444);
        if (sw >= 145)
            for (int j = 1; j <= 3; ++j)
            {
                const int y = vp.getY() + 8 + 48 * (j - 1);
                if (y + 44 > vp.getBottom())
                    break;
                const juce::Rectangle<float> slot ((float) (vp.getX() + vp.getWidth() / 2 - (sw - 24) / 2), (float) y,
                                                   (float) (sw - 24), 40.0f);
                insetSlot (g, slot);
                g.setColour (theme::textMute.withAlpha (0.5f));
                g.fillEllipse (slot.getX() + 12.0f, slot.getY() + 18.0f, 4.0f, 4.0f);
                g.setColour (theme::textMute.withAlpha (0.7f));
                g.setFont (theme::mono (8.0f, juce::Font::bold));
                g.drawText ("0" + juce::String (j), juce::Rectangle<float> (slot.getX() + 24.0f, slot.getY(), 22.0f, 40.0f),
                            juce::Justification::centredLeft);
                // The first placeholder alone carries the plus sign and takes clicks, as a new
                // chain is filled from there.
                if (j == 1)
                {
                    plus (g, { slot.getCentreX(), slot.getY() + 20.0f }, 0.55f);
                    hits.push_back ({ slot, "add", 0 });
                }
            }
    }
    // These figures repeat verdictArea, which the wheel handling and its repaints use; the card
    // would be drawn in one place and scrolled in another if they differed.
    if (shown.kind == Kind::master)
        paintVerdict (g, { W - 276, 30, 268, H - 36 });
}

// Draws the card from the top down: title and two buttons, then either the idle text or the badge
// row, the scrolling list of checks and the ask button. Click areas are added to hits along the
// way, so this has to run within paint, after hits was cleared.
void FxRackPanel::paintVerdict (juce::Graphics& g, juce::Rectangle<int> area)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    if (w <= 0 || h <= 0)
        return;
    theme::card (g, area.toFloat(), theme::panel, 9.0f, 1.0f);
    const int iw = juce::jmax (w - 20, 0), ih = juce::jmax (h - 14, 0), hh = juce::jmin (ih, 16);
    g.setColour (theme::textMute);
    g.setFont (theme::caps (8.5f));
    g.drawText ("MASTER CHECK", x + 10, y + 7, iw, hh, juce::Justification::centredLeft);

    const auto buttons = VerdictButtons::of (checking, mastering);
    const auto bf = theme::ui (9.5f, juce::Font::bold);
    const int cw = juce::jmin ((int) (theme::measure (bf, buttons.first) + 22.0f), iw);
    const juce::Rectangle<float> first ((float) (x + 10 + iw - cw), (float) (y + 5), (float) cw, (float) (hh + 4));
    theme::chip (g, first, checking ? theme::warn : theme::accent, buttons.first, bf, checking ? 0.3f : 0.16f, 0.8f, checking);
    // While the buttons are not clickable they are still drawn but get no click area, so mouseDown
    // finds nothing there.
    if (buttons.clickable)
        hits.push_back ({ first, "check", 0 });
    // The second button sits left of the first with 5 pixels between them. With iw = 248 and a
    // first button of 80, r goes from 168 to 163, and a second of 100 spans 63 to 163. When
    // nothing is left, aw is 0 and the button is dropped.
    int r = iw - cw;
    r -= juce::jmin (5, r);
    const int aw = juce::jmin ((int) (theme::measure (bf, buttons.second) + 22.0f), r);
    const juce::Rectangle<float> second ((float) (x + 10 + r - aw), (float) (y + 5), (float) aw, (float) (hh + 4));
    if (aw > 0)
        theme::chip (g, second, mastering ? theme::warn : theme::accentB, buttons.second, bf, mastering ? 0.3f : 0.16f, 0.85f,
                     mastering);
    if (buttons.clickable && aw > 0)
        hits.push_back ({ second, "auto", 0 });

    // The body begins below the header: for h = 200, ih is 186, hh 16 and gap 3, which puts by at
    // y + 26 and makes bh 167. verdictLayoutIn does the same sum, and the list would slide over
    // the badge if one were changed alone.
    const int gap = juce::jmin (3, ih - hh);
    const int by = y + 7 + hh + gap, bh = ih - hh - gap;
    const auto card = VerdictCard::read (verdict);
    if (! card.valid)
    {
        // The first line is read without a check, so idleLines has to return at least one.
        const auto lines = idleLines (checking, mastering);
        g.setColour (theme::textDim);
        g.setFont (theme::ui (10.5f));
        g.drawText (lines[0], x + 10, by, iw, juce::jmin (bh, 16), juce::Justification::centredLeft);
        if (lines.size() > 1)
            g.drawText (lines[1], x + 10, by + 16, iw, juce::jmin (juce::jmax (bh - 16, 0), 14), juce::Justification::centredLeft);
        return;
    }

    const int rh = juce::jmin (bh, 20);
    const int bw = juce::jmin (iw, 52);
    const auto badgeColour = card.pass ? theme::good : theme::warn;
    const juce::Rectangle<float> badge ((float) (x + 10), (float) (by + 1), (float) bw, (float) juce::jmax (rh - 2, 0));
    g.setColour (badgeColour.withAlpha (0.34f));
    g.fillRoundedRectangle (badge, badge.getHeight() / 2.0f);
    g.setColour (badgeColour.withAlpha (0.5225f));
    g.drawRoundedRectangle (badge.reduced (0.5f), badge.getHeight() / 2.0f, 1.0f);
    g.setColour (badgeColour.brighter (0.3f));
    g.fillEllipse ((float) x + 16.0f, badge.getCentreY() - 2.0f, 4.0f, 4.0f);
    g.setColour (badgeColour.brighter (0.5f));
    g.setFont (theme::ui (10.5f, juce::Font::bold));
    g.drawText (card.pass ? "PASS" : "FIX", x + 23, by + 1, bw - 19, rh - 2, juce::Justification::centredLeft);
    // Badge, score and target share the row in that order: of 248 pixels the badge takes 52, the
    // score 44, and the target gets the remaining 152, set to the right.
    const int sw = juce::jmin (iw - bw, 44);
    g.setColour (theme::text);
    g.setFont (theme::mono (10.5f, juce::Font::bold));
    g.drawText (juce::String (card.scorePercent) + "%", x + 10 + bw, by, sw, rh, juce::Justification::centredLeft);
    g.setColour (theme::textDim);
    g.setFont (theme::mono (8.5f));
    g.drawText (card.target, x + 10 + bw + sw, by, iw - bw - sw, rh, juce::Justification::centredRight);

    // Boxes come back already wrapped and shifted by the scroll position, so the code below just
    // draws them. Rows scrolled out of view are removed by the clip to the list.
    const auto L = verdictLayoutIn (area);
    {
        juce::Graphics::ScopedSaveState keep (g);
        g.reduceClipRegion (L.list);
        auto rows = [&g] (const VerdictLayout::Text& t, int rowHeight) {
            g.setFont (t.font);
            // The text was wrapped to the box's width beforehand, so drawText is told not to
            // shorten it with an ellipsis.
            for (int row = 0; row < t.rows.size(); ++row)
                g.drawText (t.rows[row], t.box.getX(), t.box.getY() + row * rowHeight, t.box.getWidth(), rowHeight,
                            juce::Justification::centredLeft, false);
        };
        for (size_t i = 0; i < L.lines.size() && i < card.checks.size(); ++i)
        {
            const auto& c = card.checks[i];
            const auto& line = L.lines[i];
            g.setColour (c.ok ? theme::good : theme::bad);
            g.fillEllipse ((float) x + 11.0f, (float) line.name.box.getY() + 3.5f, 5.0f, 5.0f);
            // Passed checks recede. Among the failed ones, those marked fixFirst take the plain
            // text colour and the others the warning colour.
            g.setColour (c.ok ? theme::textDim : c.fixFirst ? theme::text : theme::warn);
            rows (line.name, L.rowHeight);
            g.setColour (c.ok ? theme::textMute : theme::text);
            rows (line.values, L.rowHeight);
        }
        g.setColour (theme::textDim);
        rows (L.hint, L.hintRowHeight);
    }
    if (L.scrollMax > 0 && L.list.getHeight() > 4)
    {
        // Where the window is in the list: a thin bar at the card's edge.
        const float lh = (float) L.list.getHeight();
        // The thumb is to the track as the window is to the content, but at least 8 pixels. A list
        // of 100 with 250 of content gives a thumb of 40; at the full scroll of 150 it starts at
        // 60 and so ends exactly at the bottom.
        const float thumb = juce::jmax (8.0f, lh * lh / (float) L.contentHeight);
        const float ty = (float) L.list.getY() + (lh - thumb) * (float) L.scroll / (float) L.scrollMax;
        g.setColour (theme::textMute.withAlpha (0.18f));
        g.fillRoundedRectangle ((float) L.list.getRight() - 2.0f, (float) L.list.getY(), 2.0f, lh, 1.0f);
        g.setColour (theme::textMute.withAlpha (0.6f));
        g.fillRoundedRectangle ((float) L.list.getRight() - 2.0f, ty, 2.0f, thumb, 1.0f);
    }
    // The layout leaves this rectangle empty for a card that passed or has no room, so neither
    // button nor click area appears then.
    if (! L.ask.isEmpty())
    {
        const auto ask = L.ask;
        g.setColour (theme::agent.withAlpha (0.279f));
        g.fillRoundedRectangle (ask, 9.0f);
        g.setColour (theme::agent.withAlpha (0.4675f));
        g.drawRoundedRectangle (ask.reduced (0.5f), 9.0f, 1.0f);
        g.setColour (theme::agent.brighter (0.3f));
        g.fillEllipse ((float) x + 16.0f, ask.getY() + 7.0f, 4.0f, 4.0f);
        g.setColour (theme::agent.brighter (0.5f));
        g.setFont (theme::ui (9.5f, juce::Font::bold));
        g.drawText ("ASK AGENT TO FIX", juce::Rectangle<float> ((float) x + 23.0f, ask.getY(), (float) iw - 19.0f, 18.0f),
                    juce::Justification::centredLeft);
        hits.push_back ({ ask, "fix", 0 });
    }
}

juce::Rectangle<int> FxRackPanel::verdictArea() const
{
    return { getWidth() - 276, 30, 268, getHeight() - 36 };
}

FxRackPanel::VerdictLayout FxRackPanel::verdictLayout() const
{
    // Away from the master a default layout is returned. Its card rectangle is empty, so the wheel
    // handler finds no position inside it.
    return shown.kind == Kind::master ? verdictLayoutIn (verdictArea()) : VerdictLayout();
}

// Works out every rectangle of the list for the current verdict and scroll position without
// drawing. Painting and wheel handling both go through here, so what is seen and what can be
// scrolled agree. Positions are first laid out unscrolled, because the scroll limit depends on the
// total height, and are shifted at the end.
FxRackPanel::VerdictLayout FxRackPanel::verdictLayoutIn (juce::Rectangle<int> area) const
{
    VerdictLayout L;
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto card = VerdictCard::read (verdict);
    if (w <= 0 || h <= 0 || ! card.valid)
        return L;
    L.card = area;
    // The same rows as the header and the badge above the list.
    const int iw = juce::jmax (w - 20, 0), ih = juce::jmax (h - 14, 0), hh = juce::jmin (ih, 16);
    const int gap = juce::jmin (3, ih - hh);
    const int by = y + 7 + hh + gap, bh = ih - hh - gap;
    const int rh = juce::jmin (bh, 20);
    const int top = by + rh + juce::jmin (3, bh - rh), listBottom = by + bh;
    int bottom = listBottom;
    // A failing card gives up the last 20 pixels for an ask button 18 high with a pixel free above
    // and below. With less than 20 to spare the list keeps the space.
    if (! card.pass && listBottom - top >= 20)
    {
        L.ask = { (float) (x + 10), (float) (listBottom - 19), (float) iw, 18.0f };
        bottom -= 20;
    }
    L.list = { x + 10, top, iw, juce::jmax (bottom - top, 0) };

    // The names' column is as wide as the widest name (up to 60% of the
    // card); a longer name, and values that do not fit theirs, wrap.
    auto nameFont = [] (const VerdictCheck& c) { return theme::ui (9.5f, c.fixFirst ? juce::Font::bold : 0); };
    const auto valueFont = theme::mono (8.5f);
    float widest = 0.0f;
    for (const auto& c : card.checks)
        widest = juce::jmax (widest, theme::measure (nameFont (c), c.name));
    const int nameX = x + 20, right = x + 10 + iw;
    // For iw = 248 the cap is 148: a widest name of 90.3 gives 91 + 2 = 93, one of 200 gives 148
    // and wraps. The 2 spare pixels keep the widest name on one row. The inner jmax holds the
    // upper limit at 24 or more, since jlimit needs its limits in order.
    const int nameW = juce::jlimit (24, juce::jmax (24, (int) ((float) iw * 0.6f)), (int) std::ceil (widest) + 2);
    const int valuesX = nameX + nameW + 6, valuesW = juce::jmax (right - valuesX, 0);
    int cy = L.list.getY();
    for (const auto& c : card.checks)
    {
        VerdictLayout::Line line;
        line.name.font = nameFont (c);
        line.name.rows = wrapRows (c.name, line.name.font, (float) nameW);
        line.values.font = valueFont;
        line.values.rows = wrapRows (VerdictCard::valuesText (c), valueFont, (float) valuesW);
        // Name and values share the height of the longer one, so the next check starts below both.
        // A check with no text still takes one row.
        const int rows = juce::jmax (1, line.name.rows.size(), line.values.rows.size());
        line.name.box = { nameX, cy, nameW, rows * L.rowHeight };
        line.values.box = { valuesX, cy, valuesW, rows * L.rowHeight };
        cy += rows * L.rowHeight;
        L.lines.push_back (std::move (line));
    }
    if (card.hint.isNotEmpty())
    {
        L.hint.font = theme::ui (8.5f);
        L.hint.rows = wrapRows (card.hint, L.hint.font, (float) juce::jmax (iw - 2, 0));
        // Two pixels above the hint and two below it; both count towards the content height, so
        // the hint can be scrolled fully into view.
        cy += 2;
        L.hint.box = { x + 11, cy, juce::jmax (iw - 2, 0), L.hint.rows.size() * L.hintRowHeight };
        cy += L.hint.box.getHeight() + 2;
    }
    L.contentHeight = cy - L.list.getY();
    L.scrollMax = juce::jmax (0, L.contentHeight - L.list.getHeight());
    // The stored position may be too large after a new verdict or a resize, so it is limited here
    // for use while verdictScroll itself stays as it is. With 250 of content in a list of 100, a
    // stored 400 acts as 150.
    L.scroll = juce::jlimit (0, L.scrollMax, verdictScroll);
    for (auto& line : L.lines)
    {
        line.name.box.translate (0, -L.scroll);
        line.values.box.translate (0, -L.scroll);
    }
    L.hint.box.translate (0, -L.scroll);
    return L;
}

// Takes a position from the top of the list, not a distance to move by, and keeps it between 0 and
// the current limit.
void FxRackPanel::scrollVerdict (int pixels)
{
    const int to = juce::jlimit (0, verdictLayout().scrollMax, pixels);
    if (to == verdictScroll)
        return;
    verdictScroll = to;
    repaint (verdictArea());
}

void FxRackPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto L = verdictLayout();
    // The new position is counted from the limited L.scroll. Counting from verdictScroll could
    // leave the first wheel steps without effect after the list got shorter. A positive deltaY
    // goes towards the top: from 40, a delta of 0.5 leads to 10.
    if (L.scrollMax > 0 && L.card.toFloat().contains (e.position))
        scrollVerdict (L.scroll - juce::roundToInt (wheel.deltaY * 60.0f));
    else
        juce::Component::mouseWheelMove (e, wheel);
}

// Draws the drop marker here because paint runs before the children, and the modules would cover
// it.
void FxRackPanel::paintOverChildren (juce::Graphics& g)
{
    // Both fields are -1 when no drag is going on.
    if (dragFrom < 0 || dragInsert < 0 || modules.empty())
        return;
    // Slot 0 puts the marker left of the first module; slot n puts it right of module n - 1,
    // within the 8 pixels between two modules. The jmin keeps a slot past the end on the last
    // module.
    const auto& ref = dragInsert == 0 ? modules.front() : modules[(size_t) juce::jmin (dragInsert, (int) modules.size()) - 1];
    const int mx = dragInsert == 0 ? ref->getX() - 4 : ref->getRight() + 2;
    // Module positions belong to the scrolled content, so getLocalArea brings them to the panel's
    // coordinates with the scroll offset included.
    auto marker = getLocalArea (&content, juce::Rectangle<int> (mx, ref->getY(), 3, ref->getHeight())).toFloat();
    if (marker.getRight() < 0.0f || marker.getX() > (float) getWidth())
        return;
    const float alphas[] = { 0.165f, 0.11f, 0.055f };
    // The glow is three outlines, each 1.25 pixels further out and fainter than the last.
    for (int i = 0; i < 3; ++i)
    {
        g.setColour (theme::accent.withAlpha (alphas[i]));
        g.drawRoundedRectangle (marker.expanded (1.25f * (float) (i + 1)), 3.5f, 1.4f);
    }
    g.setGradientFill (juce::ColourGradient (theme::accent.withMultipliedAlpha (0.95f), marker.getX(), marker.getY(),
                                             theme::accentB.withMultipliedAlpha (0.95f), marker.getX(), marker.getBottom(), false));
    g.fillRoundedRectangle (marker, 1.5f);
}

//==============================================================================
void FxRackPanel::mouseMove (const juce::MouseEvent& e)
{
    hoverPoint = e.position;
    // The hover position affects the chips alone, so repainting the top 26 pixels is enough.
    repaint (0, 0, getWidth(), 26);
}

void FxRackPanel::mouseExit (const juce::MouseEvent&)
{
    // A point outside the panel, so that no chip stays lit after the mouse has left.
    hoverPoint = { -1.0f, -1.0f };
    repaint (0, 0, getWidth(), 26);
}

void FxRackPanel::mouseDown (const juce::MouseEvent& e)
{
    // first match wins; a copy, since what it runs may repaint
    Hit h;
    for (const auto& candidate : hits)
        if (candidate.area.contains (e.position))
        {
            h = candidate;
            break;
        }
    // The ids are those recorded by paint and paintVerdict, so a new clickable area needs a branch
    // here too. A click that hit nothing leaves the id empty and matches none.
    if (h.id == "close")
        call (onClose);
    else if (h.id == "track")
        switchTo ({ Kind::track, juce::jmax (0, h.arg) });
    else if (h.id == "bus")
        switchTo ({ Kind::bus, juce::jmax (0, h.arg) });
    else if (h.id == "master")
        switchTo ({ Kind::master, 0 });
    else if (h.id == "add")
        showAddMenu();
    else if (h.id == "check")
        call (onCheck);
    else if (h.id == "auto")
        call (onAuto);
    else if (h.id == "fix")
        askAgent();
}

//==============================================================================
// Knob.

FxRackPanel::RackKnob::RackKnob (FxRackPanel& p, int e, engine::AutomatableParameter* prm, juce::Colour c, juce::String songKey)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox),
      param (prm),
      colour (c),
      key (std::move (songKey)),
      panel (p),
      entry (e)
{
    setRotaryParameters (arcStart, arcEnd, true);
    const auto& range = param->getValueRange();
    // The range has to be set before the value, since the slider limits a value to its current
    // range. The interval of 0 makes the knob continuous. The parameter is used unchecked here, so
    // the caller must not pass null.
    setRange (range.start, range.end, 0.0);
    setValue (param->getCurrentValue(), juce::dontSendNotification);
    // A double-click returns to the value the parameter had when this knob was built, not to a
    // default of the parameter. Each rebuild of the rack takes the then current value as the new
    // return point.
    setDoubleClickReturnValue (true, param->getCurrentValue());
    setName (param->getParameterName());
    setTitle (param->getParameterName());
}

// Runs for changes the user makes, since the other setValue calls ask for no notification. A knob
// with a song key first offers the value to the song through onKnob and reaches the engine if that
// is accepted; a knob without a key sets the engine's parameter alone.
void FxRackPanel::RackKnob::valueChanged()
{
    const auto v = (float) getValue();
    if (key.isNotEmpty())
    {
        const auto* chain = chainOf (panel.song, panel.shown);
        const bool known = chain != nullptr && entry < (int) chain->size();
        // The song may store a value in another form than the engine, so the knob's value is
        // converted for onKnob while the engine gets v unchanged.
        const float songValue = known ? engineToSong ((*chain)[(size_t) entry], key, v) : v;
        // A missing onKnob counts as a refusal too, so the engine cannot drift from a song that
        // was not told. An entry no longer in the chain has no song value, and its change goes to
        // the engine alone.
        if (known && (! panel.onKnob || ! panel.onKnob (entry, key, songValue)))
        {
            // refused (a take waits): the knob shows the engine's value again
            setValue (param->getCurrentValue(), juce::dontSendNotification);
            return;
        }
    }
    param->setParameter (v, juce::sendNotification);
    // a wheel step or a double-click reset is a gesture of its own
    if (! isMouseButtonDown())
        panel.postKnobEnd();
}

// Ends a drag once, on release; valueChanged holds back its own end signal while the button is
// down.
void FxRackPanel::RackKnob::stoppedDragging() { panel.postKnobEnd(); }

void FxRackPanel::RackKnob::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float d = juce::jmax (w - 14.0f, 0.0f), r = d / 2.0f;
    const juce::Point<float> c (7.0f + r, 7.0f + r);
    // The ring is 13% of the radius thick but at least 2.6 pixels, the value that applies up to a
    // radius of 20.
    const float t = juce::jmax (0.13f * r, 2.6f);
    g.setColour (theme::inset);
    g.fillEllipse (5.0f, 5.0f, d + 4.0f, d + 4.0f);
    const float capD = juce::jmax (d - 2.0f * (t + 2.0f), 0.0f);
    g.setGradientFill (juce::ColourGradient (theme::panelHi.brighter (0.1f), 0.0f, 7.0f, theme::panel.darker (0.22f), 0.0f, 7.0f + d,
                                             false));
    g.fillEllipse (7.0f + t + 2.0f, 7.0f + t + 2.0f, capD, capD);
    juce::Path track;
    track.addCentredArc (c.x, c.y, r, r, 0.0f, arcStart, arcEnd, true);
    const juce::PathStrokeType stroke (t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (theme::grid);
    g.strokePath (track, stroke);
    const auto p = (float) valueToProportionOfLength (getValue());
    // Close to zero the arc is left out, because its rounded ends would still show as a spot on
    // the ring.
    if (p > 0.004f)
    {
        juce::Path arc;
        arc.addCentredArc (c.x, c.y, r, r, 0.0f, arcStart, arcStart + 1.5f * pi * p, true);
        // A paler arc marks a knob without a song key, whose changes are not offered to the song.
        g.setColour (colour.withAlpha (key.isNotEmpty() ? 0.95f : 0.55f));
        g.strokePath (arc, stroke);
    }
    const float angle = arcStart + 1.5f * pi * p;
    const float dist = r - 1.6f * t;
    // Angles start at the top and run clockwise, so x goes with the sine and y with the negative
    // cosine. At half way the angle is 1.25 pi + 0.75 pi = 2 pi, which puts the dot straight up.
    const juce::Point<float> dot (c.x + dist * std::sin (angle), c.y - dist * std::cos (angle));
    g.setColour (theme::text);
    g.fillEllipse (dot.x - 1.6f, dot.y - 1.6f, 3.2f, 3.2f);
    g.setColour (theme::textDim);
    g.setFont (theme::ui (8.0f, juce::Font::bold));
    g.drawText (getName().substring (0, 9), juce::Rectangle<float> (0.0f, w - 3.0f, w, 10.0f), juce::Justification::centred);
    g.setColour (colour.brighter (0.2f));
    g.setFont (theme::mono (8.0f));
    g.drawText (knobValueText ((float) getValue(), (float) getMinimum(), (float) getMaximum()),
                juce::Rectangle<float> (0.0f, std::round (w + 6.5f), w, 9.0f), juce::Justification::centred);
}

//==============================================================================
// Module.

FxRackPanel::Module::Module (FxRackPanel& p, int i) : index (i), panel (p)
{
    const auto* fx = entry();
    // An index without a chain entry leaves the module blank; paint and the mouse handlers make
    // the same test and do nothing.
    if (fx == nullptr)
        return;
    vst3 = isVst3 (*fx);
    hosted = vst3 || isClap (*fx);
    name = displayName (*fx);
    quarantined = hosted && panel.isQuarantined && panel.isQuarantined (*fx);
    setTitle ("Effect " + name);
    auto* plugin = panel.pluginAt ? panel.pluginAt (index) : nullptr;
    livePlugin = plugin != nullptr;
    // A vst3 gets no knobs here even when loaded, since it is edited in its own window. Without a
    // plug-in there are no parameters to show.
    if (plugin == nullptr || vst3)
        return;
    const auto colour = kindColour (panel.shown);
    for (auto* prm : plugin->getAutomatableParameters())
    {
        if (prm == nullptr || (int) knobs.size() >= maxKnobs)
            continue;
        const auto key = songKeyFor (*fx, prm->paramID);
        // For a faustfx every parameter up to maxKnobs gets a knob, with an empty key if the song
        // has none for it. For other types a parameter the song cannot store is passed over and
        // does not use up a place.
        if (fx->type != "faustfx" && key.isEmpty())
            continue;
        knobs.push_back (std::make_unique<RackKnob> (panel, index, prm, colour, key));
        addAndMakeVisible (*knobs.back());
    }
}

FxRackPanel::Module::~Module() { knobs.clear(); }

// Looks the entry up afresh on each call and gives null when the chain is gone or too short, which
// can happen between a change of the song and the next rebuild. Callers must test the result and
// not keep it past an edit.
const SongFx* FxRackPanel::Module::entry() const
{
    const auto* chain = chainOf (panel.song, panel.shown);
    return chain != nullptr && index >= 0 && index < (int) chain->size() ? &(*chain)[(size_t) index] : nullptr;
}

// Shares out the header's width, and serves both painting and click tests so that they agree. At W
// = 100 there are 86 pixels: bypass 7 to 19, remove 80 to 93, right arrow 68 to 80, left arrow 56
// to 68, grip 19 to 56. In a narrow module those taken last shrink to nothing first, the grip
// before all.
FxRackPanel::Module::Header FxRackPanel::Module::headerFor (int W)
{
    Header h;
    int rest = juce::jmax (W - 14, 0);
    float x = 7.0f;
    const float right = 7.0f + (float) rest;
    auto take = [&rest] (int want) {
        const int got = juce::jmin (rest, want);
        rest -= got;
        return (float) got;
    };
    const float bw = take (12);
    h.bypass = { x, 3.0f, bw, 14.0f };
    const float rw = take (13);
    h.remove = { right - rw, 3.0f, rw, 14.0f };
    const float aw = take (12);
    h.right = { h.remove.getX() - aw, 3.0f, aw, 14.0f };
    const float lw = take (12);
    h.left = { h.right.getX() - lw, 3.0f, lw, 14.0f };
    h.grip = { x + bw, 3.0f, juce::jmax (0.0f, h.left.getX() - (x + bw)), 14.0f };
    return h;
}

// Both the place of the crash note and the area where a click retries the plug-in, so what reads
// as clickable is clickable.
juce::Rectangle<int> FxRackPanel::Module::noteArea() const
{
    return { 8, 24, juce::jmax (getWidth() - 16, 0), juce::jmax (getHeight() - 32, 0) };
}

void FxRackPanel::Module::resized()
{
    const int n = (int) knobs.size();
    for (int j = 0; j < n; ++j)
        knobs[(size_t) j]->setBounds (knobBounds (j, n, getHeight()));
}

void FxRackPanel::Module::paint (juce::Graphics& g)
{
    const auto* fx = entry();
    if (fx == nullptr)
        return;
    const int W = getWidth(), H = getHeight();
    const auto k = kindColour (panel.shown);
    const bool bypassed = fx->bypass;
    // The true includes child components, so the card stays lit while the mouse is on one of its
    // knobs.
    const bool hover = isMouseOverOrDragging (true);
    auto cardColour = bypassed ? theme::panel.darker (0.12f) : theme::panelHi;
    if (hover && ! bypassed)
        cardColour = cardColour.brighter (0.05f);
    const juce::Rectangle<float> card (1.0f, 1.0f, (float) juce::jmax (W - 2, 0), (float) juce::jmax (H - 2, 0));
    theme::card (g, card, cardColour, 8.0f, bypassed ? 0.4f : 1.0f);
    g.setColour (fxTint (name.toLowerCase()).withAlpha (bypassed ? 0.25f : 0.85f));
    g.fillRoundedRectangle (card.getX() + 1.5f, card.getY() + 6.0f, 2.5f, juce::jmax (card.getHeight() - 12.0f, 0.0f), 1.25f);
    if (panel.dragFrom == index)
    {
        g.setColour (k.withAlpha (0.14f));
        g.fillRoundedRectangle (card, 8.0f);
    }
    if (panel.pointedIndex == index)
    {
        g.setColour (theme::agent.withAlpha (0.495f));
        g.drawRoundedRectangle (card.reduced (0.6f), 8.0f, 1.5f);
    }
    const auto h = headerFor (W);
    const auto dot = juce::Rectangle<float> (7.0f, 7.0f).withCentre (h.bypass.getCentre());
    if (bypassed)
    {
        g.setColour (theme::textMute);
        g.drawEllipse (dot, 1.4f);
    }
    else
    {
        g.setColour (theme::good);
        g.fillEllipse (dot);
    }
    g.setColour (theme::textDim);
    const auto x = h.remove.reduced (3.0f);
    if (! x.isEmpty())
    {
        g.drawLine (x.getX(), x.getY(), x.getRight(), x.getBottom(), 1.3f);
        g.drawLine (x.getX(), x.getBottom(), x.getRight(), x.getY(), 1.3f);
    }
    const auto* chain = chainOf (panel.song, panel.shown);
    const int size = chain != nullptr ? (int) chain->size() : 0;
    g.setFont (theme::ui (9.0f, juce::Font::bold));
    // An arrow goes faint at the end of the chain it points to: the left one on the first module,
    // the right one on the last.
    g.setColour (theme::textDim.withAlpha (index > 0 ? 0.9f : 0.3f));
    g.drawText (juce::String::fromUTF8 ("\xe2\x97\x80"), h.left, juce::Justification::centred);
    g.setColour (theme::textDim.withAlpha (index + 1 < size ? 0.9f : 0.3f));
    g.drawText (juce::String::fromUTF8 ("\xe2\x96\xb6"), h.right, juce::Justification::centred);
    g.setColour (bypassed ? theme::textDim : k.brighter (0.25f));
    g.setFont (theme::ui (10.0f, juce::Font::bold));
    g.drawText (name, h.grip.reduced (3.0f, 0.0f), juce::Justification::centredLeft, true);

    juce::String note;
    // A quarantined module skips this text, as the crash note is drawn over the same area further
    // down.
    if (hosted && ! quarantined)
    {
        note = vst3 ? "vst3 insert - double-click for its own editor" : "clap insert";
        if (! livePlugin)
            note << " (not loaded)";
        // Only the file name of the preset is shown. The unchecked constructor takes the string as
        // it is, where juce::File's usual one asserts on a path that is not absolute.
        if (fx->preset.isNotEmpty())
            note << "\npreset: " << juce::File::createFileWithoutCheckingPath (fx->preset).getFileName();
    }
    else if (knobs.empty() && ! quarantined)
        note = "no live params (rebuild pending?)";
    if (note.isNotEmpty())
    {
        g.setColour (theme::textDim);
        g.setFont (theme::ui (9.0f));
        g.drawFittedText (note, 9, 22, W - 18, juce::jmax (H - 26, 0), juce::Justification::topLeft, 3, 1.0f);
    }
    if (bypassed)
    {
        g.setColour (theme::textMute);
        g.setFont (theme::caps (8.0f));
        g.drawText ("BYPASSED", 0, H - juce::jmin (H, 11), W, juce::jmin (H, 11), juce::Justification::centred);
    }
    if (quarantined)
    {
        const juce::Colour amber (0xffc9822eu);
        g.setColour (amber.withAlpha (0.16f));
        g.fillRoundedRectangle (card, 8.0f);
        g.setColour (amber);
        g.setFont (theme::caps (8.0f));
        g.drawFittedText ("CRASHED LAST SESSION\nclick here to retry", noteArea(), juce::Justification::centred, 2, 1.0f);
    }
}

void FxRackPanel::Module::mouseMove (const juce::MouseEvent& e)
{
    // The hand cursor shows where mouseDown would start a drag, using the same grip rectangle.
    setMouseCursor (headerFor (getWidth()).grip.contains (e.position) ? juce::MouseCursor::DraggingHandCursor
                                                                      : juce::MouseCursor::NormalCursor);
}

void FxRackPanel::Module::mouseEnter (const juce::MouseEvent&) { repaint(); }
void FxRackPanel::Module::mouseExit (const juce::MouseEvent&) { repaint(); }

juce::PopupMenu FxRackPanel::Module::contextMenu (std::vector<AddItem>& items) const
{
    const auto* fx = entry();
    juce::PopupMenu m;
    const bool edits = panel.onChainEdit != nullptr && fx != nullptr;
    // Replacements are numbered from 100, clear of the fixed ids 1 to 5 below. runContextMenu
    // relies on both ranges, so change them there as well.
    m.addSubMenu ("Replace with", panel.addMenu (100, items), edits);
    m.addItem (1, fx != nullptr && fx->bypass ? "Enable" : "Bypass", edits);
    m.addItem (2, "Remove", edits);
    m.addItem (3, "Point out to the producer (ctrl+click)", fx != nullptr, panel.pointedIndex == index);
    m.addItem (4, vst3 ? "Open its own editor (double-click)" : "Open face (double-click)", (bool) panel.onOpenFace);
    if (quarantined)
        m.addItem (5, "Retry the crashed plug-in", (bool) panel.onRetry);
    return m;
}

void FxRackPanel::Module::runContextMenu (int result, const std::vector<AddItem>& items)
{
    // Looked up again, since the chain may have changed while the menu was open.
    const auto* fx = entry();
    if (fx == nullptr)
        return;
    // The answer 102 picks items[2]; a dismissed menu answers 0 and matches no branch.
    if (result >= 100 && result < 100 + (int) items.size())
        panel.replaceFx (index, items[(size_t) (result - 100)].fx);
    else if (result == 1)
        panel.toggleBypass (index);
    else if (result == 2)
        panel.removeFx (index);
    else if (result == 3)
        panel.togglePoint (index);
    else if (result == 4)
        call (panel.onOpenFace, index);
    else if (result == 5)
        call (panel.onRetry, *fx);
}

void FxRackPanel::Module::mouseDown (const juce::MouseEvent& e)
{
    const auto* fx = entry();
    if (fx == nullptr)
        return;
    const auto h = headerFor (getWidth());
    // On macOS a ctrl+click also counts as a popup click. Ctrl is kept for pointing at a module,
    // so it is excluded here.
    if (e.mods.isPopupMenu() && ! e.mods.isCtrlDown())
    {
        auto items = std::make_shared<std::vector<AddItem>>();
        auto menu = contextMenu (*items);
        juce::WeakReference<FxRackPanel> self (&panel);
        // The callback keeps the index and not this: a rebuild while the menu is open replaces the
        // module, so the one now at that index is looked up, if there still is one.
        const int i = index;
        menu.showMenuAsync (juce::PopupMenu::Options(), [self, items, i] (int r) {
            if (auto* p = self.get())
                if (auto* m = p->module (i))
                    m->runContextMenu (r, *items);
        });
        return;
    }
    // a crashed plug-in retries only from its note; remove and bypass work as usual
    if (quarantined && noteArea().toFloat().contains (e.position) && ! h.bypass.contains (e.position)
        && ! h.remove.contains (e.position))
    {
        // posted: the rebuild that follows replaces this module
        juce::WeakReference<FxRackPanel> self (&panel);
        // The entry is captured by copy, since the chain may have changed by the time the call
        // runs.
        juce::MessageManager::callAsync ([self, entry = *fx] {
            if (auto* p = self.get())
                call (p->onRetry, entry);
        });
        return;
    }
    // The header buttons are tested before the ctrl key, so ctrl+click on one of them still
    // presses it. Ctrl+click elsewhere on the module sets or clears the mark, and the grip starts
    // a drag when neither key is held.
    if (h.bypass.contains (e.position))
        panel.toggleBypass (index);
    else if (h.remove.contains (e.position))
        panel.removeFx (index);
    else if (h.left.contains (e.position))
        panel.moveFx (index, -1);
    else if (h.right.contains (e.position))
        panel.moveFx (index, 1);
    else if (e.mods.isCtrlDown() || e.mods.isCommandDown())
        panel.togglePoint (index);
    else if (h.grip.contains (e.position))
    {
        dragging = true;
        panel.dragFrom = index;
        // The module is a direct child of content, so adding its own x gives content coordinates,
        // the same that mouseDrag passes on.
        panel.updateDragInsert (getX() + e.x);
    }
}

void FxRackPanel::Module::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        panel.updateDragInsert (e.getEventRelativeTo (&panel.content).x);
}

void FxRackPanel::Module::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    dragging = false;
    // Copied before the reset. Both fields go back to -1 before anything else happens, so the next
    // paint shows neither the marker nor the tint on the dragged card.
    const int f = panel.dragFrom, s = panel.dragInsert;
    panel.dragFrom = panel.dragInsert = -1;
    panel.repaint();
    // dropEdit may return nothing, and then no edit is sent. Otherwise the move is posted, as the
    // rebuild would delete this module in the middle of its own mouseUp.
    if (auto edit = dropEdit (f, s))
        panel.postEdit (*edit);
}

void FxRackPanel::Module::mouseDoubleClick (const juce::MouseEvent&)
{
    call (panel.onOpenFace, index);
}

} // namespace veskdaw::rack
