#pragma once
// A roll on a 32-beat song at a known view: 704 x 400 (grid 640 x 336 from
// x 52), 20 px per beat, rows 10 px tall scrolled so that pitch 67 is the
// top row. Its edits go to a small song owner that keeps undo copies; hooks
// are counted.

#include "commands/tests/TestEnv.h"
#include "pianoroll/PianoRollEditor.h"
#include "song/EditRefusal.h"

#include <gtest/gtest.h>

namespace rolltest
{
// The song's owner as the session is to the roll: one rule (it refuses
// while `takeWaits`, with the refusal text on its status lines), an undo
// copy of the song before each edit and before each gesture's first step
// (`befores` counts them), and the follow-up of each edit that changed the
// song, of a gesture at its end (`edits` counts them).
struct FakeOwner : veskdaw::SongEditTarget
{
    veskdaw::Song& song;
    int& befores;
    int& edits;
    bool takeWaits = false;
    std::vector<veskdaw::Song> undo;
    juce::StringArray statuses;
    std::vector<veskdaw::EditKind> kinds;
    bool gestureOpen = false, gestureChanged = false;

    FakeOwner (veskdaw::Song& s, int& b, int& e) : song (s), befores (b), edits (e) {}

    bool refused()
    {
        if (takeWaits)
            statuses.add (veskdaw::resolveTakeFirst);
        return takeWaits;
    }
    void snapshot()
    {
        undo.push_back (song);
        ++befores;
    }
    bool editSong (veskdaw::EditKind kind, const std::function<bool (veskdaw::Song&)>& change, bool) override
    {
        endSongEdit();
        kinds.push_back (kind);
        if (refused())
            return false;
        snapshot();
        if (! change (song))
            return false;
        ++edits;
        return true;
    }
    bool editSongStep (veskdaw::EditKind kind, const std::function<bool (veskdaw::Song&)>& change, bool first) override
    {
        if (first)
            endSongEdit();
        if (! gestureOpen)
        {
            kinds.push_back (kind);
            if (refused())
                return false;
            snapshot();
            gestureOpen = true;
            gestureChanged = false;
        }
        const bool did = change (song);
        gestureChanged = gestureChanged || did;
        return did;
    }
    bool endSongEdit() override
    {
        if (! gestureOpen)
            return false;
        gestureOpen = false;
        edits += gestureChanged ? 1 : 0;
        return gestureChanged;
    }
    // Takes back the latest undo step.
    void undoLast()
    {
        ASSERT_FALSE (undo.empty());
        song = undo.back();
        undo.pop_back();
    }
};

inline veskdaw::SongNote note (double start, double len, int pitch, double vel = 0.8, double chance = 1.0)
{
    return { start, len, pitch, vel, chance };
}

inline juce::MouseEvent mouse (juce::Component& c, juce::Point<int> pos, juce::Point<int> down,
                               juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    auto src = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (src, pos.toFloat(), mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, down.toFloat(), t, clicks, pos != down);
}

struct RollFixture : ::testing::Test
{
    veskdaw::Song song;
    int befores = 0, edits = 0;
    FakeOwner owner { song, befores, edits };
    PianoRollEditor roll { false, &owner };
    std::vector<std::pair<int, int>> auditions;
    int auditionOffs = 0;
    std::set<juce::juce_wchar> held;
    juce::uint32 now = 100000;

    void SetUp() override
    {
        song.lengthBars = 8;
        song.tracks.resize (2);
        song.tracks[0].name = "keys";
        song.tracks[1].name = "bass";
        roll.onAuditionOn = [this] (int p, int v) { auditions.push_back ({ p, v }); };
        roll.onAuditionOff = [this] { ++auditionOffs; };
        roll.keyHeld = [this] (juce::juce_wchar c) { return held.count (c) > 0; };
        roll.clock = [this] { return now; };
        roll.setSize (704, 400);
    }

    std::vector<veskdaw::SongNote>& notes() { return song.tracks[0].notes; }

    // Opens track 0 at the known view.
    void open (std::vector<veskdaw::SongNote> list = {})
    {
        notes() = std::move (list);
        roll.open (song, 0, false);
        roll.frameOnPaint = false;
        roll.rowHeight = 10;
        roll.scrollY = 600;
    }

    static int xOf (double beat) { return 52 + (int) std::lround (20.0 * beat); }
    static int yOf (int pitch) { return (127 - pitch) * 10 - 600 + 5; }
    static juce::Point<int> at (double beat, int pitch) { return { xOf (beat), yOf (pitch) }; }

    // One gesture: down at `from`, a drag to each point, up at the last.
    void gesture (juce::Point<int> from, std::vector<juce::Point<int>> path,
                  juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        roll.mouseDown (mouse (roll, from, from, mods));
        auto last = from;
        for (auto p : path)
        {
            roll.mouseDrag (mouse (roll, p, from, mods));
            last = p;
        }
        roll.mouseUp (mouse (roll, last, from, mods));
    }
    void click (juce::Point<int> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier) { gesture (p, {}, mods); }

    juce::Image paint()
    {
        juce::Image img (juce::Image::ARGB, roll.getWidth(), roll.getHeight(), true);
        juce::Graphics g (img);
        roll.paint (g);
        return img;
    }
};

inline const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys shiftLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
} // namespace rolltest
