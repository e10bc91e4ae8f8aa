#pragma once
// Jam mode: an outside "band" (the jam scheduler, a tool script) plays along
// with the user. The session starts the scheduler, arms a start at the next
// bar while the song plays, reads the scheduler's event feed (live.jsonl in
// the jam exchange folder), queues its phrases in the phrase player, draws
// them on the jam strip, writes what the human plays (human.jsonl), tells the
// scheduler to stop or change its vibe through small files, and keeps the
// scheduler's song as a new song jam_<genre>_<n>.json at the end.
//
// Window-free, message thread. Everything outside it (clock, child processes,
// the player, the window's texts) goes through JamHost, which the hub
// implements and the tests fake.

#include "jam/JamPlayer.h"
#include "jam/JamStrip.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace veskdaw
{

enum class JamProc { scheduler, ear };

struct JamHost
{
    virtual ~JamHost() = default;
    virtual juce::int64 nowMs() = 0;       // wall clock, ms since 1970
    virtual double counterMs() = 0;        // monotonic ms
    // Child processes: each leads its own process group; kill ends the group.
    virtual bool startProcess (JamProc, const juce::StringArray& argv, juce::String& why) = 0;
    virtual bool isRunning (JamProc) = 0;
    virtual void killProcess (JamProc) = 0;
    // Stops collecting the process's output and returns what was collected.
    virtual juce::String takeOutput (JamProc) = 0;
    // The phrase player; made on demand when create is true and an engine
    // exists. Null without one.
    virtual JamPlayer* player (bool create) = 0;
    virtual void status (const juce::String&) = 0;
    virtual void activity (const juce::String&) = 0;
    virtual void pill (const juce::String& text, const juce::StringArray& items) = 0;
    virtual void jamButton (const juce::String& text) = 0;
    virtual void stripChanged() = 0;     // repaint and lay out again
    virtual void songsChanged() = 0;     // the songs folder gained a song
    virtual void micSpringBack() = 0;    // the MIC toggle off, without notification
    virtual void selectVibe (const juce::String& lowerCaseVibe) = 0;
};

// The transport and song as the jam sees them when it starts or arms.
struct JamTransport
{
    bool editExists = false;
    bool playing = false;
    double beat = 0.0;                 // quarter beats
    double bpm = 120.0;
    bool hasTracks = false;
    juce::String key;
    std::function<double (double)> barAtBeat, barStartBeat;   // through the meter map
};

// The jam controls of the window.
struct JamChoices
{
    juce::String genreBox, producerGenre, vibe;
    double gain = 1.0;
    bool mic = false;
};

class JamSession
{
public:
    enum class State { idle, armed, running, ending };

    struct PhraseMeta
    {
        double startBeat = 0.0;
        double bars = 0.0;
    };

    // root: the payload root (songs/ and tools/ under it); python: the interpreter.
    JamSession (JamHost&, JamStripModel&, juce::File root, juce::String python);

    State state() const noexcept;
    bool isRunning() const noexcept { return running; }
    bool isEnding() const noexcept { return ending; }
    double armedBeat() const noexcept { return armedAt; }
    const std::vector<PhraseMeta>& phrases() const noexcept { return jamPhrases; }
    const juce::String& takeName() const noexcept { return jamTakeName; }
    const juce::String& genre() const noexcept { return jamGenre; }
    juce::File folder() const { return ipc; }
    juce::File schedulerSong() const { return songs.getChildFile ("_jamlive.json"); }
    juce::String buttonText() const;

    // The JAM button: disarm, discard, end gracefully, or start (at once or
    // armed at the next bar), by the state.
    void toggle (const JamTransport&, const JamChoices&);
    // The UI tick: starts an armed jam when its beat has come.
    void tickArmed (const JamTransport&, const JamChoices&);
    void startNow (const JamTransport&, const JamChoices&);
    // Every 4th UI tick: the feed, and the wrap-up when the scheduler ended.
    void pollFeed();
    // A note-on of the human player (after the first phrase only).
    void appendHumanNote (int pitch, float velocity);
    void micToggled (bool on);
    void vibeChanged (const juce::String& text);
    // Keeps the scheduler's song as songs/jam_<genre>_<n>.json. Only a song
    // file inside songs/ (its real path) that reads as a song is kept.
    bool keepTake (const juce::File& song);
    // The "-> Song" button: the kept take's name, then forgotten.
    juce::String takeForMerge();
    // The "keep_jam" verb's arguments for the producer (a JSON object).
    static juce::String mergeArgs (const juce::String& take);

    // The band's genres and vibes, in the order of the jam controls' boxes.
    static juce::StringArray genres();
    static juce::StringArray vibes();
    // The index of a vibe among vibes(), case ignored; -1 for none.
    static int vibeIndex (const juce::String& vibe);
    // The player's progress as phrase + fraction (0 when nothing queued).
    double playerProgress() const;

    // A jam on a device that never pulls the player ends this long after the
    // scheduler, past the audio still queued.
    static constexpr double kDrainGraceMs = 3000.0;
    static constexpr juce::int64 kMaxFeedBytesPerPoll = 1 << 20;
    static constexpr int kMaxLineBytes = 64 * 1024;

    juce::StringArray schedulerArgs (const JamTransport&, const juce::String& genre, const juce::String& mode) const;
    juce::StringArray earArgs (double offsetBeat) const;

    // Kept for the window: when the first phrase was queued (counter ms; 0 before).
    double firstPhraseMs() const noexcept { return jamFirstPhraseMs; }

private:
    void handleLine (const juce::String& line);
    void wrapUp();
    void endFailed();
    void spawnEar (double offsetBeat);
    void stopEar();
    void stopPlayer();

    JamHost& host;
    JamStripModel& strip;
    juce::File root, songs, ipc;
    juce::String python;

    juce::File feedFile, humanFile, stopFile, vibeFile, micTake;
    juce::int64 feedOffset = 0;
    bool running = false, ending = false, takeHandled = true;
    double armedAt = -1.0;
    juce::int64 startTime = 0;
    double jamFirstPhraseMs = 0.0;
    double expectedSeconds = 0.0;
    double drainDeadline = -1.0;
    bool earRunning = false;
    bool micOn = false;
    juce::String jamGenre, jamMode;
    std::vector<PhraseMeta> jamPhrases;
    juce::String jamTakeName;
};

} // namespace veskdaw
