/*
 * Puts the window's live piano roll, prompt box and chat through a fixed series of actions and
 * logs a named pass or fail for each rule. checkRollPromptAndChat runs the roll checks, then the
 * prompt and chat checks, then an undo check, and closes the roll. The roll checks share track 0
 * of the song as well as the roll's view and selection, so each starts from what the one before
 * left and their order matters. Where a check loops over notes, its result starts from a test that
 * there are any, so an empty track fails instead of passing unseen.
 */
#include "diagnostics/HandsRollChecks.h"

#include "conversation/ChatPanel.h"
#include "conversation/PromptBox.h"
#include "pianoroll/NoteNames.h"
#include "pianoroll/PianoRollEditor.h"

#include <cmath>

namespace veskdaw
{

namespace
{
std::vector<SongNote>* track0 (Song& s)
{
    // The pointer leads into the song itself and may be out of date after an edit, so the checks
    // fetch it anew each time instead of keeping it across an operation.
    return s.tracks.empty() ? nullptr : &s.tracks.front().notes;
}

// The notes of track 0 in order: start (4 decimals) and pitch.
juce::String fingerprint (Song& s)
{
    // A note at beat 0.13 with pitch 60 gives "0.1300:60;". Length and velocity are left out, so a
    // change to those alone does not show.
    juce::String f;
    if (auto* n = track0 (s))
        for (const auto& note : *n)
            f << juce::String (note.start, 4) << ":" << note.pitch << ";";
    return f;
}

bool near (double a, double b, double tol = 1e-6)
{
    return std::abs (a - b) < tol;
}

bool onQuarterGrid (double beat)
{
    // Rounds to the nearest quarter beat, halves away from zero, with negative beats mirrored so
    // that both sides round alike. Beat 1.26 gives 5.04 steps, rounds to 5 and lies 0.01 from
    // 1.25, so it is off the grid.
    const double q = beat / 0.25;
    const double nearest = q < 0 ? -std::floor (-q + 0.5) : std::floor (q + 0.5);
    return std::abs (beat - nearest * 0.25) < 1e-6;
}

void runOp (PianoRollEditor& roll, const juce::String& op, double strength = 1.0)
{
    if (! roll.onOperation)
        return;
    // The object is counted by reference: the var takes a reference of its own, so the arguments
    // live as long as either the handler's copy or this pointer needs them.
    juce::DynamicObject::Ptr args = new juce::DynamicObject();
    args->setProperty ("strength", strength);
    roll.onOperation (op, juce::var (args.get()));
}

juce::KeyPress plain (char c)
{
    return juce::KeyPress (c, juce::ModifierKeys(), (juce::juce_wchar) c);
}

juce::KeyPress command (char upper)
{
    // commandModifier is the command key on macOS and ctrl elsewhere, so the same check drives the
    // shortcut on each platform.
    return juce::KeyPress (upper, juce::ModifierKeys::commandModifier, 0);
}

template <typename Fn>
std::vector<double> each (Song& s, Fn field)
{
    // Copies the values out, so a list taken before an operation still holds the old state when it
    // is compared afterwards.
    std::vector<double> out;
    if (auto* n = track0 (s))
        for (const auto& note : *n)
            out.push_back (field (note));
    return out;
}

void rollChecks (CheckLog& log, RollCheckHost& host)
{
    auto& song = host.testSong();
    auto& roll = host.handsRoll();
    auto count = [&] { return track0 (song) != nullptr ? (int) track0 (song)->size() : 0; };
    auto pitches = [&] { return each (song, [] (const SongNote& n) { return (double) n.pitch; }); };
    auto velocities = [&] { return each (song, [] (const SongNote& n) { return n.vel; }); };

    host.testOpenRoll (0);
    // Humanize comes first to push starts off the grid; otherwise quantize might find nothing to
    // do and the check would say little.
    runOp (roll, "humanize");
    runOp (roll, "quantize", 1.0);
    bool grid = count() > 0;
    for (double s : each (song, [] (const SongNote& n) { return n.start; }))
        grid = grid && onQuarterGrid (s);
    log.check ("roll: H then Q(1.0) lands every start on the grid", grid);

    int n = count();
    bool span = false;
    if (n > 0)
    {
        // The first note is copied, not referenced, because the split changes the list it sits in.
        // The sum of lengths counts on the new half being at the end of the list: a note of length
        // 1 cut at its middle must leave 0.5 at the front and 0.5 at the back.
        const auto first = track0 (song)->front();
        roll.splitNoteAt (0, first.start + 0.5 * first.len);
        span = count() == n + 1 && near (track0 (song)->front().len + track0 (song)->back().len, first.len);
    }
    log.check ("roll: THE KNIFE splits, span preserved", span);

    n = count();
    // Two more notes are expected, so the selection must hold exactly two here. Nothing is
    // selected between the split and this line; a change to what the knife leaves selected shows
    // up in this check.
    runOp (roll, "repeat_right");
    log.check ("roll: ctrl+B repeats the selection right", count() == n + 2);

    const auto p0 = pitches();
    runOp (roll, "mirror");
    runOp (roll, "mirror");
    log.check ("roll: mirror twice = identity (involution)", ! p0.empty() && pitches() == p0);

    roll.keyPressed (command ('A'));
    bool wheel = count() > 0;
    if (wheel)
    {
        // A velocity of 0.95 lies close to the top, where notches up can run into the limit.
        // Coming back exactly is then possible only if the roll remembers the value beyond what
        // the note can hold.
        track0 (song)->front().vel = 0.95;
        const auto v0 = velocities();
        const juce::Point<int> at (50, 50);
        for (int i = 0; i < 3; ++i)
            roll.velWheelNotch (1, false, at);
        const auto up = velocities();
        for (int i = 0; i < 3; ++i)
            roll.velWheelNotch (-1, false, at);
        const auto back = velocities();
        // Both halves are needed: a wheel that did nothing would also end on the old velocities,
        // so at least one note must have changed on the way up.
        bool moved = false, exact = back.size() == v0.size();
        for (size_t i = 0; i < v0.size() && i < up.size(); ++i)
            moved = moved || std::abs (up[i] - v0[i]) > 1e-9;
        for (size_t i = 0; exact && i < v0.size(); ++i)
            exact = std::abs (back[i] - v0[i]) <= 1e-9;
        wheel = moved && exact;
    }
    log.check ("roll: alt+wheel x3 up + x3 down returns EXACT velocities (float shadow)", wheel);

    // The view is noted before the first Z, since the second press must bring back both its start
    // and its scale.
    const double start = roll.viewStart, ppb = roll.effPpb();
    roll.keyPressed (plain ('z'));
    log.check ("roll: Z dives and holds the return ticket", roll.hasSavedView);
    roll.keyPressed (plain ('z'));
    log.check ("roll: Z again restores the exact prior view", near (roll.viewStart, start, 1e-9) && near (roll.effPpb(), ppb));

    roll.keyPressed (command ('L'));
    std::vector<std::pair<double, double>> spans;
    if (auto* list = track0 (song))
        for (const auto& note : *list)
            spans.emplace_back (note.start, note.len);
    // The list is not in order of time, as the split already shows, so the notes are sorted by
    // start before neighbours are compared.
    std::sort (spans.begin(), spans.end());
    bool legato = ! spans.empty();
    for (size_t i = 0; legato && i + 1 < spans.size(); ++i)
    {
        const double gap = spans[i + 1].first - spans[i].first;
        // Starts no more than 0.051 apart count as struck together and are let off. With starts at
        // 0, 1 and 1.02 the first note must be 1 beat long, the second is exempt, and the last has
        // no next start to reach.
        legato = gap <= 0.051 || near (spans[i].second, gap);
    }
    log.check ("roll: ctrl+L legato reaches each next start", legato);

    // The view and the follow flags are set by hand, so the result does not hang on the earlier
    // checks. With the playhead at 12 the view must leave 0 and start beyond beat 5, yet not past
    // the playhead.
    roll.viewStart = 0.0;
    roll.zoomPpb = 200.0;
    roll.follow = true;
    roll.followSuspended = false;
    roll.chase = roll.chasePending = true;
    roll.setPlayheadBeats (12.0);
    log.check ("roll: CHASE locates the fresh roll to NOW", roll.viewStart > 5.0 && roll.viewStart <= 12.0);
    roll.followSuspended = true;
    const double held = roll.viewStart;
    roll.setPlayheadBeats (20.0);
    log.check ("roll: suspended follow never yanks the view", near (roll.viewStart, held, 1e-9));
    // Follow is still on, only suspended, so two presses are needed: the first turns it off, the
    // second on again and with that clears the suspension.
    roll.keyPressed (plain ('f'));
    roll.keyPressed (plain ('f'));
    roll.setPlayheadBeats (31.0);
    log.check ("roll: F re-arms follow (the beam pulls the view again)",
               roll.follow && ! roll.followSuspended && ! near (roll.viewStart, held, 1e-9));
    roll.setPlayheadBeats (-1.0);

    // With C4 at 60, C3 is 48 and D#3 three semitones above it, 51. A plain number is taken as the
    // pitch itself.
    log.check ("roll: pitch grammar round-trips (C4 = 60 tower law)",
               notes::parsePitch ("D#3") == 51 && notes::pitchName (51) == "D#3" && notes::parsePitch ("60") == 60);

    roll.keyPressed (command ('A'));
    const auto before = pitches();
    roll.beginScrub (0);
    // A scrub of 16 must raise each pitch by 2, held within 0 to 127, so a note at 126 stops at
    // 127. Going back to 0 must then give 126 again, which works only when each step is reckoned
    // from the pitches at the start of the scrub and not from the current ones.
    roll.applyScrub (16);
    const auto scrubbed = pitches();
    roll.applyScrub (0);
    bool anchored = ! before.empty() && scrubbed.size() == before.size() && pitches() == before;
    for (size_t i = 0; anchored && i < before.size(); ++i)
        anchored = (int) scrubbed[i] == juce::jlimit (0, 127, (int) before[i] + 2);
    roll.scrubIndex = -1;
    log.check ("roll: props scrub is originals-anchored (zero drift)", anchored);

    // All notes are still selected from the last select-all, so the typed value must reach every
    // one; velocities are kept as fractions, 96 becoming 96 / 127, about 0.756.
    host.handsRollProp (1, "96");
    bool typed = count() > 0;
    for (double v : velocities())
        typed = typed && std::abs (v - 96.0 / 127.0) <= 1e-9;
    log.check ("roll: typed VEL 96 lands on every selected note", typed);

    roll.scaleMode = 0;
    // The scroll range is reckoned from the roll's rows, so they must be rebuilt after each change
    // of the mode before it is read.
    roll.rebuildRows();
    const double all = rollScrollRange (roll);
    roll.scaleMode = 2;
    roll.rebuildRows();
    const double folded = rollScrollRange (roll);
    roll.scaleMode = 1;
    roll.rebuildRows();
    log.check ("roll: SCALE FOLD folds the tower to in-key rows", all - 1.0 > folded);
}

void promptChecks (CheckLog& log, RollCheckHost& host)
{
    auto& box = host.handsPromptBox();
    box.clearHistory();
    box.pushHistory ("make it darker");
    box.pushHistory ("add a hat");
    // The draft goes in before the first up key, because it is what the box must give back later.
    // Two ups and two downs walk past the newest entry again, where the index is -1.
    box.setText ("dra");
    box.getEditor().setCaretPosition (0);
    box.historyKey (juce::KeyPress (juce::KeyPress::upKey));
    log.check ("P71: up recalls the newest ask", box.getText() == "add a hat");
    box.historyKey (juce::KeyPress (juce::KeyPress::upKey));
    log.check ("P71: up walks older", box.getText() == "make it darker");
    box.historyKey (juce::KeyPress (juce::KeyPress::downKey));
    box.historyKey (juce::KeyPress (juce::KeyPress::downKey));
    log.check ("P71: down returns to the PRESERVED draft", box.getText() == "dra" && box.getHistory().getIndex() == -1);

    box.setText ({});
    auto& chat = host.handsChat();
    chat.clear();
    // Each run adds three messages, fifteen in all. With the oldest two runs folded there are 2
    // dividers and 2 x 3 = 6 folded messages; reopening one run leaves 3.
    for (int j = 0; j < 5; ++j)
    {
        chat.add (0, "ask number " + juce::String (j));
        chat.add (3, "did a thing");
        chat.add (4, "done");
    }
    auto folds = [&chat] (int& headers) {
        int folded = 0;
        // The dividers are counted through the reference, which starts at zero on each call so
        // that the second count does not add to the first.
        headers = 0;
        for (const auto& m : chat.messages())
        {
            headers += m.kind == ChatKinds::RunHeader ? 1 : 0;
            folded += m.folded ? 1 : 0;
        }
        return folded;
    };
    int headers = 0;
    const int folded = folds (headers);
    log.check ("P65: five runs fold the oldest two behind one-line dividers", headers == 2 && folded == 6);
    chat.toggleRun (1);
    log.check ("P65: a divider click reopens exactly its own run", folds (headers) == 3);
}
} // namespace

double rollScrollRange (const PianoRollEditor& roll)
{
    if (roll.cardMode || roll.drumMode)
        return 0.0;
    const double h = (double) (float) juce::jlimit (6.0, 40.0, roll.rowHeight);
    const double height = roll.getHeight();
    // The top band takes up to 64 of the height. With 128 rows of 10 and a height of 464, 400 is
    // left for rows and the range is 1280 - 400 = 880. An editor no taller than the band leaves
    // nothing for the rows, and the range is their full height.
    return std::max (0.0, (double) roll.rows.size() * h - (height - std::min (height, 64.0)));
}

void checkRollPromptAndChat (CheckLog& log, RollCheckHost& host)
{
    rollChecks (log, host);
    promptChecks (log, host);

    auto& song = host.testSong();
    bool exact = false;
    if (auto* list = track0 (song); list != nullptr && ! list->empty())
    {
        // The start is set directly on the note, past the edit path, so this change makes no undo
        // step of its own. The fingerprint is taken after it: undo must lead back to 0.13, and the
        // test that quantize changed anything keeps an idle operation from passing.
        list->front().start = 0.13;
        const auto f0 = fingerprint (song);
        runOp (host.handsRoll(), "quantize", 1.0);
        const auto f1 = fingerprint (song);
        host.testUndo();
        exact = f1 != f0 && fingerprint (song) == f0;
    }
    log.check ("UNDO: a roll op reverts to the EXACT pre-op state", exact);
    host.testCloseRoll();
}

} // namespace veskdaw
