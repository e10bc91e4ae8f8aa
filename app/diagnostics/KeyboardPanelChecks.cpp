// The keyboard self-test's layout, clip-gesture and panel checks (its later
// groups). Panels the checks size and scroll are their own, over a copy of
// the song; the gestures on the live song cut every clip they add.

#include "diagnostics/KeyboardSelfTest.h"

#include "arrange/LiveGrid.h"
#include "conversation/ChatPanel.h"
#include "mix/MixerPanel.h"
#include "producer/AskContext.h"
#include "tune/TunePanel.h"

#include <cmath>

namespace veskdaw
{

namespace
{
// Beats are compared with a tolerance because moves add doubles; a difference of exactly 1e-6
// already counts as apart.
bool near (double a, double b)
{
    return std::abs (a - b) < 1e-6;
}

// The copy has exactly count tracks whatever the song holds: extra ones are dropped, missing ones
// are default tracks. The panels point at this copy, so it must outlive them.
Song withTracks (const Song& song, size_t count)
{
    Song copy = song;
    copy.tracks.resize (count);
    return copy;
}

SongAudioClip testClip (double start, double length = 2.0)
{
    SongAudioClip c;
    c.file = "keytest.wav";
    c.startBeat = start;
    c.lengthBeats = length;
    return c;
}

// Clips pushed on a track for one group of checks, cut back when it ends.
struct ClipScope
{
    // Only the song is held by reference and each access looks the track up again by index, so a
    // track vector rebuilt by an undo leaves no stale pointer here.
    Song& song;
    size_t track, before;
    // The clip count on entry is the mark that cut() returns to, so a scope must be made before
    // its first push. A missing track counts as 0 clips.
    ClipScope (Song& s, size_t t) : song (s), track (t), before (t < s.tracks.size() ? s.tracks[t].audioClips.size() : 0) {}
    ~ClipScope() { cut(); }
    // Returns the new clip's index, or -1 without the track. The index holds until cut(), after
    // which the next push hands out the same number again.
    int push (double start, double length = 2.0)
    {
        if (track >= song.tracks.size())
            return -1;
        song.tracks[track].audioClips.push_back (testClip (start, length));
        return (int) song.tracks[track].audioClips.size() - 1;
    }
    double start (int clip) const
    {
        if (track >= song.tracks.size() || clip < 0 || clip >= (int) song.tracks[track].audioClips.size())
            return -1.0;
        return song.tracks[track].audioClips[(size_t) clip].startBeat;
    }
    size_t count() const { return track < song.tracks.size() ? song.tracks[track].audioClips.size() : 0; }
    // Only ever shrinks the list, so it does nothing when an undo has already taken the clips
    // away. Checks also call it halfway to start over with fresh clips, and the destructor's later
    // call is then harmless.
    void cut()
    {
        if (track < song.tracks.size() && song.tracks[track].audioClips.size() > before)
            song.tracks[track].audioClips.resize (before);
    }
};

// The clips picked on every lane; -1 without a selection to read.
int pickedClips (const LaneSelection* sel)
{
    // Distinct from 0, so a missing selection fails both the "nothing picked" test (== 0) and the
    // "something picked" test (>= 1).
    if (sel == nullptr)
        return -1;
    int n = 0;
    for (const auto& [t, s] : sel->clips)
        n += (int) s.size();
    return n;
}

// The note block is empty; false without a selection to read.
bool noBlock (const LaneSelection* sel)
{
    return sel != nullptr && sel->notes.empty();
}

// -1.0 means there is no note to read; callers test s >= 0 before they trust a move measured from
// it.
double firstNoteStart (const Song& s)
{
    return s.tracks.empty() || s.tracks[0].notes.empty() ? -1.0 : s.tracks[0].notes.front().start;
}
} // namespace

void checkScrollRanges (CheckLog& log, const Song& song)
{
    {
        const auto copy = withTracks (song, 12);
        mix::MixerPanel mixer;
        mixer.song = &copy;
        mixer.setBounds (0, 0, 340 + 82 * (int) copy.buses.size(), 430);
        const auto l = mixer.layout();
        const int m = l.maxScroll();
        log.check ("overflowing desk is scrollable (12 strips overflow the strip pane)", m > 0);
        // Builds the same layout again at full scroll. Strip 11 is the last of the 12, and both
        // its edges must lie within the track area.
        auto scrolled = mix::Layout::make (l.width, l.height, l.tracks, l.buses, std::max (0, m));
        const auto last = scrolled.trackStrip (11);
        log.check ("full scroll lands the LAST strip on-screen (no unreachable channel)",
                   last.getX() >= 0 && last.getRight() <= scrolled.trackAreaEnd());
    }

    auto copy = withTracks (song, 14);
    LiveGrid grid;
    grid.song = &copy;
    grid.setBounds (0, 0, 520, 320);
    grid.scrollX = grid.scrollY = 0;
    auto g = grid.geometry();
    const int rowsNeed = g.tracks * (g.cellH() + 5) + 47, colsNeed = g.scenes * (g.cellW() + 5) + 151;
    log.check ("session grid overflows both axes (14 tracks in a 520x320 pane)",
               grid.song != nullptr && rowsNeed > g.height && colsNeed > g.width);
    // Far beyond any real range, so the jlimit below has to bring it back to content minus pane,
    // or to 0 where the content fits. scrollX starts at 0 and stays there.
    grid.scrollY = 1 << 20;
    grid.scrollX = juce::jlimit (0, std::max (0, colsNeed - g.width), grid.scrollX);
    grid.scrollY = juce::jlimit (0, std::max (0, rowsNeed - g.height), grid.scrollY);
    // Top of the last row after scrolling. With 14 tracks, a pane 320 high and cell height h, the
    // scroll is 14 * (h + 5) + 47 - 320, so top comes to 307 - h and the tested end, top + h - 2,
    // to 305.
    const int top = 39 + (g.tracks - 1) * (g.cellH() + 5) - grid.scrollY;
    log.check ("full scroll lands the LAST row's cells on-pane (frozen header holds)",
               grid.scrollY != 0 && top >= 34 && top + g.cellH() - 2 <= g.height);
}

void checkMixerThumb (CheckLog& log, const Song& song)
{
    const auto copy = withTracks (song, 12);
    mix::MixerPanel mixer;
    mixer.song = &copy;
    mixer.setBounds (0, 0, 340 + 82 * (int) copy.buses.size(), 430);
    // A position far off the right end must be held to the largest scroll. The m > 0 test below
    // keeps a desk that doesn't overflow from passing with 0 == 0.
    mixer.setScrollFromThumbX (10000.0f);
    const int m = mixer.layout().maxScroll();
    log.check ("thumb hard-right = the last strip on-screen", m > 0 && mixer.getScrollX() == m);
    mixer.setScrollFromThumbX (8.0f);
    log.check ("thumb home = the desk rewinds", mixer.getScrollX() == 0);
}

void checkClipPair (CheckLog& log, KeyboardCheckHost& host)
{
    auto& song = host.testSong();
    ClipScope clips (song, 0);
    const int a = clips.push (0), b = clips.push (4), c = clips.push (8);
    // Clips start at 0, 4 and 8, and only the outer two are named. They must land on 4 and 12
    // while the middle one stays at 4, even though the first now shares its start.
    host.keysEditClipsGroup (0, { a, c }, 4.0);
    // An undo counts only after a move it can take back.
    const bool moved = log.check ("clip block moves EXACTLY the picked pair (+4), middle stays",
                                  a >= 0 && near (clips.start (a), 4) && near (clips.start (b), 4) && near (clips.start (c), 12));
    host.testUndo();
    // The count must still be three above the mark: the undo takes back the move, not the clips
    // pushed before it.
    log.check ("ONE undo returns the whole block (snapshot-before law)",
               moved && clips.count() == clips.before + 3 && near (clips.start (a), 0) && near (clips.start (c), 8));
}

void checkCrossLaneBlocks (CheckLog& log, KeyboardCheckHost& host)
{
    auto& song = host.testSong();
    // The second lane has to exist before the scopes below are made, since they read their clip
    // counts on construction and push nothing onto a missing track.
    if (song.tracks.size() < 2)
    {
        song.tracks.resize (2);
        host.keysClearSelection();
    }
    host.keysSetBlock (0, {});
    ClipScope first (song, 0), second (song, 1);
    const int a = first.push (0), b = second.push (4);
    host.keysClipPick (0, a, false);
    host.keysClipPick (1, b, true);
    const auto* sel = host.testSelection();
    log.check ("shift-picks span lanes (host map holds both)", sel != nullptr && sel->clips.size() == 2);
    // Only lane 0's clip is passed. Lane 1's has to follow because it is picked too, so the starts
    // go from 0 and 4 to 8 and 12.
    host.keysEditClipsGroup (0, { a }, 8.0);
    bool moved = log.check ("cross-lane block rides ONE delta (+8 on both lanes)",
                            near (first.start (a), 8) && near (second.start (b), 12));
    host.testUndo();
    log.check ("ONE undo returns the block on BOTH lanes",
               moved && first.count() == first.before + 1 && near (first.start (a), 0) && near (second.start (b), 4));

    // Both lanes go back to their own clips, so the select-all part works with one known clip, at
    // beat 2.
    first.cut();
    second.cut();
    const int k = first.push (2);
    const double s = firstNoteStart (song);
    host.keysSelectAll();
    sel = host.testSelection();
    log.check ("ctrl+A picks notes AND clips (the selection is the whole song)",
               pickedClips (sel) >= 1 && sel != nullptr && ! sel->notes.empty());
    // One move of 4 beats must take the clip from 2 to 6 and the first note from s to s + 4, and
    // the single undo after it must return both.
    host.testBlockMove (4.0, 0, false);
    moved = log.check ("the ctrl+A block carries notes AND clips in ONE gesture",
                       near (first.start (k), 6) && s >= 0 && near (firstNoteStart (song), s + 4));
    host.testUndo();
    log.check ("ONE undo returns the whole world (notes + clips)",
               moved && near (first.start (k), 2) && near (firstNoteStart (song), s));
    // Resets the selection while the pushed clips still exist; the scopes cut them only when the
    // function returns.
    host.keysClipPick (0, -1, false);
    host.keysSetBlock (0, {});
}

// The clamp happens in paint, so the panel is painted into an off-screen image before scroll is
// read. Of 40 rows, 999 must come back as 33; the expected value belongs to this row count and
// panel size.
void checkTuneReportClamp (CheckLog& log)
{
    tune::TunePanel panel;
    panel.setSize (700, 260);
    juce::Array<juce::var> rows;
    for (int j = 0; j < 40; ++j)
    {
        juce::DynamicObject::Ptr row = new juce::DynamicObject();
        row->setProperty ("beat0", j);
        row->setProperty ("cents_moved", 40 - j);
        rows.add (juce::var (row.get()));
    }
    juce::DynamicObject::Ptr report = new juce::DynamicObject();
    report->setProperty ("notes", rows);
    report->setProperty ("stats", juce::var (new juce::DynamicObject()));
    panel.report = juce::var (report.get());
    panel.scroll = 0;
    panel.repaint();
    panel.scroll = 999;
    juce::Image image (juce::Image::ARGB, 700, 260, true);
    juce::Graphics g (image);
    panel.paint (g);
    log.check ("report scroll clamps to the tail (no void past the last row)", panel.scroll == 33);
}

void checkMarqueeAndMixed (CheckLog& log, KeyboardCheckHost& host)
{
    auto& song = host.testSong();
    ClipScope clips (song, 0);
    const auto lane = host.keysFirstLaneBounds();
    int c = clips.push (0, 4.0);
    host.keysMarquee (lane);
    const auto* sel = host.testSelection();
    // Captures sel by reference, so it reads whichever selection was fetched last. A missing
    // selection or lane counts as not picked.
    const auto picked = [&sel] (int track, int clip) {
        if (sel == nullptr)
            return false;
        const auto it = sel->clips.find (track);
        return it != sel->clips.end() && it->second.count (clip) > 0;
    };
    log.check ("marquee sweeps notes AND clips into the block",
               ! lane.isEmpty() && picked (0, c) && sel != nullptr && ! sel->notes.empty());
    // A sweep this small in the corner is expected to touch nothing, and must empty the block
    // rather than leave the earlier picks.
    host.keysMarquee ({ 0, 0, 2, 2 });
    sel = host.testSelection();
    log.check ("null sweep clears the whole block (notes + clips)", pickedClips (sel) == 0 && noBlock (sel));

    clips.cut();
    c = clips.push (0);
    double s = firstNoteStart (song);
    host.keysSetBlock (0, { 0 });
    host.keysClipPick (0, c, true);
    host.keysEditClipsGroup (0, { c }, 4.0);
    // The carried note is read from the back of the list, so it must be the last one after the
    // move; with s = 0 it has to be found at 4.
    const bool carried = near (clips.start (c), 4) && s >= 0 && ! song.tracks.empty()
                         && near (song.tracks[0].notes.back().start, s + 4);
    log.check ("dragging the CLIP handle carries the lit notes (one gesture)", carried);
    host.testUndo();
    log.check ("ONE undo returns the mixed block", carried && near (clips.start (c), 0) && near (firstNoteStart (song), s));

    clips.cut();
    c = clips.push (0);
    host.keysSetBlock (0, { 0 });
    host.keysClipPick (0, c, true);
    log.check ("a lit clip + lit notes = the lane wears the MIXED flag", ! lane.isEmpty() && host.keysFirstLaneMixed());
    // The same clip picked without adding must replace the whole selection, so the note block
    // empties and the lane is no longer mixed.
    host.keysClipPick (0, c, false);
    log.check ("plain grab drops the flag (selection re-pointed)",
               ! lane.isEmpty() && ! host.keysFirstLaneMixed() && noBlock (host.testSelection()));
    host.keysClipPick (0, -1, false);
    host.keysPushClipViews();
}

void checkStackPillAndSeed (CheckLog& log, KeyboardCheckHost& host)
{
    // The agent mode is saved here and put back after the check, as is the seed switch further
    // down, so the host leaves with the settings it came with.
    const bool agent = host.testAgentMode();
    host.testSetAgentMode (true);
    log.check ("F4: the model selector rides ABOVE the veil (z-law)", host.keysModelAboveVeil());
    host.testSetAgentMode (agent);

    {
        ChatPanel chat;
        chat.setSize (330, 500);
        for (int k = 0; k < 40; ++k)
            chat.add (1, "pill rig line " + juce::String (k));
        // Resized wider and then narrower with no scrolling in between: the chat must stay pinned
        // to its latest line. This has to run before the scroll to the top, which unpins it.
        chat.setSize (700, 520);
        chat.setSize (520, 500);
        log.check ("resize churn never unpins (no stray latest-pill)", chat.isPinned() && ! chat.isJumpPillShown());
        chat.getViewport().setViewPosition (0, 0);
        log.check ("a user scroll up is the ONLY thing that shows the pill", chat.isJumpPillShown() && ! chat.isPinned());
    }

    const bool seed = host.keysSeed();
    host.keysSetSeed (false);
    // Builds a fresh ask from the host's current seed on each call and returns the member's JSON
    // text, or an empty string when the ask carries no such member. Off must therefore leave the
    // member out or empty, while on must give "true".
    const auto seedMember = [&host]
    {
        PromptAsk ask;
        ask.seedSkeleton = host.keysSeed();
        for (const auto& m : promptMembers (ask))
            if (m.key == "seed_skeleton")
                return m.json;
        return juce::String();
    };
    log.check ("SEED off = no skeleton flag on the ask", seedMember().isEmpty());
    host.keysSetSeed (true);
    log.check ("SEED lit = the ask carries seed_skeleton", seedMember() == "true");
    host.keysSetSeed (seed);
}

} // namespace veskdaw
