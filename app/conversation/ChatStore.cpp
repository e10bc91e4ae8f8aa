/*
 * Keeps the conversation as a deque, newest at the back, with run numbers, fold states and
 * measured heights in step with it. New messages go through append, which measures them or, over
 * the cap, leaves that to prune. Streamed replies, repeated pills and successive work notes are
 * merged into an existing message where possible. totalHeight is 6 plus the measured heights, so a
 * layout change goes through remeasure or remeasureAll and then sync. A new ask renumbers the runs
 * and folds older ones behind headers.
 */
#include "ChatStore.h"

#include "ChatLayout.h"

namespace veskdaw
{

namespace
{
// Makes two replies comparable when they differ only in line breaks or spacing: "a\r\n\r\nb"
// becomes "a b".
juce::String finalForm (const juce::String& s)
{
    auto t = s.removeCharacters ("\r").replaceCharacter ('\n', ' ');
    // One pass only halves a run of spaces, four becoming two, so it repeats until no pair is
    // left.
    while (t.contains ("  "))
        t = t.replace ("  ", " ");
    return t.trim();
}

bool mentionsWork (const juce::String& s)
{
    return s.containsIgnoreCase ("still streaming") || s.containsIgnoreCase ("composing")
        || s.containsIgnoreCase ("working");
}
} // namespace

// Wall time stamps messages; the millisecond counter measures gaps, so setting the system clock
// does not disturb the stream rate.
ChatStore::ChatStore()
    : wallClockMs ([] { return juce::Time::currentTimeMillis(); }),
      counterMs ([] { return juce::Time::getMillisecondCounter(); })
{
}

juce::String ChatStore::normalise (juce::String t)
{
    t = t.replace (juce::String::charToString ((juce::juce_wchar) 0x2026), "...");
    t = t.replace (juce::String::charToString ((juce::juce_wchar) 0x2014), " - ");
    t = t.replace (juce::String::charToString ((juce::juce_wchar) 0x2013), "-");
    return t.trim();
}

void ChatStore::repaint()
{
    if (onRepaint)
        onRepaint();
}

void ChatStore::sync()
{
    if (onSync)
        onSync();
}

void ChatStore::dropSelection()
{
    if (clearSelection && clearSelection())
        repaint();
}

// The message must already be counted in totalHeight, because only the difference is added:
// growing from 40 to 64 adds 24.
void ChatStore::remeasure (Msg& m)
{
    const float before = m.height;
    chatlayout::measure (m, width);
    totalHeight += m.height - before;
}

// Starts again from the base of 6, so callers may insert, erase or fold messages without adjusting
// totalHeight, provided they end here.
void ChatStore::remeasureAll()
{
    totalHeight = 6;
    for (auto& m : msgs)
    {
        chatlayout::measure (m, width);
        totalHeight += m.height;
    }
}

void ChatStore::setWidth (float w)
{
    if (w == width)
        return;
    width = w;
    remeasureAll();
    sync();
}

void ChatStore::add (int kind, juce::String text, juce::StringArray items)
{
    if (engaged)
        lastActivityMs = counterMs();
    addInner (kind, std::move (text), std::move (items));
    // Zero means not yet stamped. A repeat merged into a pill keeps the pill's first time, while a
    // streamed reply gets its time when its final text arrives and it stands last.
    if (! msgs.empty() && msgs.back().timeMs == 0)
        msgs.back().timeMs = wallClockMs();
    // A new ask can push an older run past the open limit. The remeasure must follow the refresh,
    // which changes messages without updating totalHeight.
    if (kind == User)
    {
        refreshRunFolds();
        remeasureAll();
        sync();
    }
}

void ChatStore::addReplayed (int kind, juce::String text, juce::int64 timeMs, int actions)
{
    const auto before = msgs.size();
    addInner (kind, std::move (text), {});
    // An empty text or a repeated pill leaves the size alone, so the older message at the back
    // keeps its own time and action count.
    if (msgs.size() != before && ! msgs.empty())   // a new message (the cap may have dropped old ones)
    {
        auto& m = msgs.back();
        m.timeMs = timeMs > 0 ? timeMs : wallClockMs();
        m.knownActions = actions;
    }
    if (kind == User)
    {
        refreshRunFolds();
        remeasureAll();
        sync();
    }
}

void ChatStore::append (Msg m)
{
    // Runs are renumbered by refreshRunFolds; this keeps them right until then.
    m.run = (msgs.empty() ? 0 : msgs.back().run) + (m.kind == User ? 1 : 0);
    msgs.push_back (std::move (m));
    // prune measures everything, the new message included, and syncs. Going on from here would
    // count the new height twice.
    if ((int) msgs.size() > kMaxMessages)
    {
        prune();
        return;
    }
    auto& last = msgs.back();
    chatlayout::measure (last, width);
    totalHeight += last.height;
    sync();
}

void ChatStore::addInner (int kind, juce::String text, juce::StringArray items)
{
    // The clamp keeps the later cast to Kind in range. An empty text is dropped except for a blind
    // round, whose text labelBlindRound can set afterwards.
    kind = juce::jlimit ((int) User, (int) RunHeader, kind);
    text = normalise (std::move (text));
    if (text.isEmpty() && kind != BlindRound)
        return;

    if (kind == Info && ! msgs.empty() && msgs.back().kind == Info && mentionsWork (text)
        && mentionsWork (msgs.back().text))
    {
        msgs.back().text = text;
        repaint();
        return;
    }

    // A final text settles a recent streaming message when either one begins with the other, and
    // the longer text stays: streamed "Hello wor" and final "Hello world" leave one "Hello world".
    if (kind == Producer)
    {
        const int n = juce::jmin ((int) msgs.size(), 8);
        for (int i = 0; i < n; ++i)
        {
            auto& m = msgs[msgs.size() - 1 - (size_t) i];
            if (m.kind == Producer && m.streaming
                && (m.text == text || m.text.startsWith (text) || text.startsWith (m.text)))
            {
                if (text.length() >= m.text.length())
                    m.text = text;
                // The thinking flag must go before pruneThinkTail runs, or that call would erase
                // this very message. Its erasing can also invalidate m, so m is not used after it.
                m.streaming = m.thinking = false;
                streamOpen = false;
                remeasure (m);
                pruneThinkTail();
                sync();
                return;
            }
        }
        pruneThinkTail();
    }

    if (kind != Info)
        streamOpen = false;

    // A repeated pill counts up in place: "cut" becomes "cut  x2", then the 2 is read back and it
    // becomes "cut  x3". Action pills must also have equal items; tool pills need only the same
    // text.
    if ((kind == ActionPill || kind == ToolPill) && ! msgs.empty() && msgs.back().kind == kind
        && (kind == ToolPill || msgs.back().items == items))
    {
        auto& last = msgs.back();
        const int at = last.text.indexOf ("  x");
        const auto base = at < 0 ? last.text : last.text.substring (0, at);
        if (base == text)
        {
            const int count = at < 0 ? 2 : last.text.substring (at + 3).getIntValue() + 1;
            last.text = text + "  x" + juce::String (count);
            repaint();
            return;
        }
    }

    Msg m;
    m.kind = (Kind) kind;
    m.text = std::move (text);
    m.items = std::move (items);
    append (std::move (m));
}

// Decides whether the closing text was already shown by streaming. The search covers the newest
// eight messages, skips thinking and stops at the last ask, so an earlier answer cannot match.
void ChatStore::addFinal (const juce::String& text)
{
    const int n = juce::jmin ((int) msgs.size(), 8);
    const Msg* found = nullptr;
    for (int i = 0; i < n; ++i)
    {
        const auto& m = msgs[msgs.size() - 1 - (size_t) i];
        if (m.kind == User)
            break;
        if (m.kind != Producer || m.thinking)
            continue;
        found = &m;
        break;
    }
    bool match = false;
    if (found != nullptr)
    {
        const auto f = finalForm (text), o = finalForm (found->text);
        if (f.isNotEmpty() && o.isNotEmpty())
        {
            if (f == o)
                match = true;
            else
            {
                // The shorter text must open the longer one. At 900 characters only the first 600
                // are compared, at 200 all of them, and below 80 only equality counts, since a
                // brief opening could belong to a different reply.
                const auto& s = f.length() <= o.length() ? f : o;
                const auto& l = f.length() <= o.length() ? o : f;
                if (s.length() >= 600)
                    match = l.startsWith (s.substring (0, 600));
                else
                    match = s.length() >= 80 && l.startsWith (s);
            }
        }
    }
    // Without a match the text goes in as a Producer message, where addInner can still settle a
    // streaming one that is too short for the test above.
    if (match)
        add (Info, "producer done.", {});
    else
        add (Producer, text, {});
}

// A zero lastStreamMs means there is no earlier sample, so the first text of new work sets a
// baseline and yields no rate.
void ChatStore::engagedRisingEdge()
{
    tokRate = 0;
    lastStreamMs = 0;
    lastStreamLen = 0;
    lastActivityMs = counterMs();
}

// Takes the whole text so far, not a fragment: it replaces the open message's text, and the rate
// comes from the growth in length.
void ChatStore::streamText (juce::String text, bool thinking)
{
    text = normalise (std::move (text));
    if (text.isEmpty())
        return;
    const auto now = counterMs();
    lastActivityMs = now;
    if (! thinking)
    {
        const int len = text.length();
        // Counts four characters as a token. 40 more characters in 600 ms give about 16.7 a
        // second; with weight 600/3000 = 0.2, a rate of 10 moves to about 11.3. A shorter text or
        // one in the same millisecond only sets a new baseline.
        if (lastStreamMs != 0 && lastStreamMs < now && lastStreamLen < len)
        {
            const double dt = (double) (now - lastStreamMs);
            const double g = (len - lastStreamLen) * 0.25 / juce::jmax (dt / 1000.0, 0.05);
            tokRate = tokRate <= 0 ? g : tokRate + (g - tokRate) * juce::jlimit (0.05, 0.5, dt / 3000.0);
        }
        lastStreamMs = now;
        lastStreamLen = len;
    }

    // With the stream closed, a late update must not show a settled reply again. It is dropped if
    // that reply already begins with it, or if it extends a settled reply of 1000 characters or
    // more.
    if (! streamOpen)
    {
        const int n = juce::jmin ((int) msgs.size(), 4);
        for (int i = 0; i < n; ++i)
        {
            const auto& m = msgs[msgs.size() - 1 - (size_t) i];
            if (m.kind != Producer)
                continue;
            if (! m.streaming)
            {
                if (m.text == text || m.text.startsWith (text))
                    return;
                if (m.text.length() >= 1000 && text.startsWith (m.text))
                    return;
            }
            break;
        }
    }
    else if (! msgs.empty() && msgs.back().kind == Producer && msgs.back().streaming)
    {
        auto& last = msgs.back();
        if (last.text == text)
            return;
        last.text = text;
        last.thinking = thinking;
        remeasure (last);
        sync();
        return;
    }

    // Thinking goes back into the thinking message of the current ask, even when pills have
    // arrived since, so it does not pile up between them.
    if (thinking)
    {
        const int n = juce::jmin ((int) msgs.size(), 64);
        for (int i = 0; i < n; ++i)
        {
            auto& m = msgs[msgs.size() - 1 - (size_t) i];
            if (m.kind == User)
                break;
            if (m.thinking)
            {
                m.text = text;
                remeasure (m);
                sync();
                return;
            }
        }
    }

    Msg m;
    m.kind = Producer;
    m.text = std::move (text);
    m.streaming = true;
    m.thinking = thinking;
    streamOpen = true;
    append (std::move (m));
}

// The message takes ownership. The returned pointer lasts only as long as the message does; clear
// and prune announce its end through onLiveDropped.
juce::Component* ChatStore::addLive (std::unique_ptr<juce::Component> component, int height)
{
    if (component == nullptr)
        return nullptr;
    auto* raw = component.get();
    streamOpen = false;
    Msg m;
    m.kind = LiveComponent;
    m.component = std::move (component);
    m.componentHeight = juce::jmax (height, 40);
    append (std::move (m));
    return raw;
}

void ChatStore::setLiveHeight (juce::Component* c, int height)
{
    // The null test matters because messages without a component hold null and would otherwise
    // match.
    for (auto& m : msgs)
        if (m.component.get() == c && c != nullptr)
        {
            const int h = juce::jmax (height, 40);
            if (h != m.componentHeight)
            {
                m.componentHeight = h;
                remeasure (m);
                sync();
            }
            return;
        }
}

void ChatStore::setPeaksOn (int kind, std::vector<float> peaks)
{
    for (auto it = msgs.rbegin(); it != msgs.rend(); ++it)
        if (it->kind == kind)
        {
            it->peaks = std::move (peaks);
            remeasure (*it);
            sync();
            return;
        }
}

void ChatStore::setProposalPeaks (std::vector<float> peaks)
{
    setPeaksOn (TakeCard, std::move (peaks));
}

void ChatStore::clear()
{
    // The callback runs while the component still exists; msgs.clear() then destroys it.
    for (auto& m : msgs)
        if (m.component != nullptr && onLiveDropped)
            onLiveDropped (m.component.get());
    msgs.clear();
    streamOpen = false;
    dropSelection();
    totalHeight = 6;
    sync();
}

// Removes thinking messages among the last twelve. Walking from the back keeps the lower indices
// valid after each erase, and each height is subtracted first because nothing is remeasured here.
void ChatStore::pruneThinkTail()
{
    bool removed = false;
    const int n = juce::jmin ((int) msgs.size(), 12);
    for (int k = (int) msgs.size() - 1, seen = 0; k >= 0 && seen < n; --k, ++seen)
    {
        if (msgs[(size_t) k].thinking)
        {
            totalHeight -= msgs[(size_t) k].height;
            msgs.erase (msgs.begin() + k);
            removed = true;
        }
    }
    if (removed)
        sync();
}

// Drops the oldest kPruneCount messages. Live components are announced before the erase destroys
// them, and the runs are renumbered before the final measuring because that can add or remove
// headers.
void ChatStore::prune()
{
    const int drop = juce::jmin (kPruneCount, (int) msgs.size());
    for (int i = 0; i < drop; ++i)
        if (msgs[(size_t) i].component != nullptr && onLiveDropped)
            onLiveDropped (msgs[(size_t) i].component.get());
    msgs.erase (msgs.begin(), msgs.begin() + drop);
    refreshRunFolds();   // the runs are numbered anew; each folded one keeps its header
    dropSelection();
    remeasureAll();
    sync();
}

// Gives for example 21:05 "make it louder" - 3 actions - errored. The time is left out when
// unknown, and the ask is cut at 46 characters.
juce::String ChatStore::runHeaderText (const Msg& user, int actions, bool errored)
{
    juce::String s;
    if (user.timeMs > 0)
        s << juce::Time (user.timeMs).formatted ("%H:%M ");
    if (user.kind != User)
        s << "(an earlier ask)";   // its ask went with the oldest messages
    else
    {
        s << "\"" << user.text.substring (0, 46) << "\"";
        if (user.text.length() > 46)
            s << "...";
    }
    s << " - " << actions << " action" << (actions == 1 ? "" : "s");
    if (errored)
        s << " - errored";
    return s;
}

// Renumbers the runs, then folds all but the newest kRunsOpen. Callers must follow with
// remeasureAll and sync, since inserted headers are unmeasured and folds change heights.
void ChatStore::refreshRunFolds()
{
    // A header stands right before its run's first message and takes that
    // run's number, so that after the oldest messages went (the cap) every
    // header still opens its own run.
    int users = 0;
    for (size_t i = 0; i < msgs.size(); ++i)
    {
        auto& m = msgs[i];
        if (m.kind == User)
            ++users;
        if (m.kind != RunHeader)
        {
            m.run = users;
            continue;
        }
        // A header before an ask belongs to the run that ask is about to open. For reply, header,
        // ask the numbers are 0, 1, 1.
        size_t next = i + 1;
        while (next < msgs.size() && msgs[next].kind == RunHeader)
            ++next;
        m.run = users + (next < msgs.size() && msgs[next].kind == User ? 1 : 0);
    }
    // Duplicate headers of one run (left by an earlier renumbering) go.
    for (size_t i = 1; i < msgs.size();)
    {
        if (msgs[i].kind == RunHeader && msgs[i - 1].kind == RunHeader && msgs[i].run == msgs[i - 1].run)
            msgs.erase (msgs.begin() + (long) i);
        else
            ++i;
    }
    const int total = users;
    // The messages before the first ask (run 0) fold only when the cap cut a
    // folded run's ask away: they then need a header of their own.
    bool orphans = false;
    for (const auto& m : msgs)
        orphans = orphans || (m.run == 0 && m.kind != RunHeader && m.folded);
    if (total <= kRunsOpen && ! orphans)
        return;

    bool foldedAny = false;
    // With five asks and a limit of two, runs 1 to 3 are considered. The r == 0 test lets orphans
    // through even when there are too few asks for others to fold.
    for (int r = orphans ? 0 : 1; r <= total - kRunsOpen || r == 0; ++r)
    {
        // Indices are found afresh for each run, because a header inserted for the previous one
        // shifts everything after it.
        int first = -1, count = 0, actions = 0, header = -1;
        bool hasComponent = false, errored = false, anyOpen = false;
        for (int i = 0; i < (int) msgs.size(); ++i)
        {
            const auto& m = msgs[(size_t) i];
            if (m.run != r)
                continue;
            if (m.kind == RunHeader)
            {
                if (header < 0)
                    header = i;
                continue;
            }
            if (first < 0)
                first = i;
            ++count;
            hasComponent |= m.component != nullptr;
            errored |= m.kind == Error;
            actions += (m.kind == ToolPill || m.kind == ActionPill) ? 1 : 0;
            anyOpen |= ! m.folded;
        }
        // A run with a live component is left as it is, and so is one the user expanded or one
        // already fully folded. A collapsed run that has gained an open message is folded again.
        if (count == 0 || hasComponent || (header >= 0 && (msgs[(size_t) header].expanded || ! anyOpen)))
            continue;
        for (auto& m : msgs)
            if (m.run == r && m.kind != RunHeader)
                m.folded = true;
        if (header < 0)
        {
            Msg h;
            h.kind = RunHeader;
            h.run = r;
            h.items = juce::StringArray (errored ? "warn" : "dim");
            const auto& ask = msgs[(size_t) first];
            // A replayed ask's stored action count wins; a negative one means the pills are
            // counted, where "cut  x3" is one. The text is built before the insert, which can
            // invalidate ask.
            h.text = runHeaderText (ask, ask.kind == User && ask.knownActions >= 0 ? ask.knownActions : actions, errored);
            msgs.insert (msgs.begin() + first, std::move (h));
        }
        foldedAny = true;
    }
    if (foldedAny)
        dropSelection();
}

// The header's old state becomes the messages' new fold state: expanded true turns false and folds
// them, false turns true and shows them.
void ChatStore::toggleRun (int run)
{
    bool wasOpen = true;    // no header: the run's messages fold
    for (auto& m : msgs)
        if (m.kind == RunHeader && m.run == run)
        {
            wasOpen = m.expanded;
            m.expanded = ! m.expanded;
            break;
        }
    for (auto& m : msgs)
        if (m.run == run && m.kind != RunHeader)
            m.folded = wasOpen;
    dropSelection();
    remeasureAll();
    sync();
}

void ChatStore::toggleExpanded (int index)
{
    if (index < 0 || index >= (int) msgs.size())
        return;
    auto& m = msgs[(size_t) index];
    m.expanded = ! m.expanded;
    remeasure (m);
    sync();
}

// Relabels only the newest blind round and returns false if there is none.
bool ChatStore::labelBlindRound (const juce::String& label)
{
    for (auto it = msgs.rbegin(); it != msgs.rend(); ++it)
    {
        if (it->kind != ChatKinds::BlindRound)
            continue;
        it->text = label;
        remeasure (*it);
        sync();
        repaint();
        return true;
    }
    return false;
}

} // namespace veskdaw
