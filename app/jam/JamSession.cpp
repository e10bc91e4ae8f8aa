/*
 * Runs one jam with an outside scheduler process. toggle arms or starts it, startNow clears the
 * exchange folder and launches the process, and pollFeed reads the event lines it appends and
 * passes them to handleLine, which drives the player, the strip and the host. Control flows back
 * through small files: a stop file, a vibe file and appended human notes. armedAt, ending and
 * running decide what a button press means, while takeHandled keeps wrapUp from salvaging a song
 * the done event has already dealt with. pollFeed must be called repeatedly, since it also notices
 * the end of the process and closes the jam.
 */
#include "jam/JamSession.h"

#include "song/AtomicFile.h"
#include "song/Song.h"
#include "song/SongFile.h"
#include "song/SongJson.h"

#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace veskdaw
{
namespace
{
// Words from the window or the band as tool arguments: lower case, letters,
// digits, "_", "-" and spaces inside; never a leading "-".
juce::String argWord (const juce::String& text)
{
    // The filter runs before the dash loop because dropping a character can bring a dash to the
    // front: "!-x" becomes "-x" and then "x".
    auto s = text.trim().toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789_- ");
    while (s.startsWith ("-"))
        s = s.substring (1);
    return s.trim();
}

juce::String num (double v, int decimals)
{
    return juce::String (v, decimals);
}
} // namespace

JamSession::JamSession (JamHost& h, JamStripModel& s, juce::File r, juce::String py)
    : host (h), strip (s), root (std::move (r)), python (std::move (py))
{
    songs = root.getChildFile ("songs");
    ipc = songs.getChildFile (".jamlive_ipc");
}

JamSession::State JamSession::state() const noexcept
{
    // The order matters: running stays true while a jam is ending, so ending has to be tested
    // first. A negative armedAt means not armed.
    if (armedAt >= 0.0)
        return State::armed;
    if (ending)
        return State::ending;
    if (running)
        return State::running;
    return State::idle;
}

juce::String JamSession::buttonText() const
{
    switch (state())
    {
        case State::armed: return "ARMED";
        case State::ending: return "ENDING";
        case State::running: return "STOP";
        case State::idle: break;
    }
    return "JAM";
}

juce::StringArray JamSession::schedulerArgs (const JamTransport& t, const juce::String& genre, const juce::String& mode) const
{
    juce::StringArray a { python, root.getChildFile ("tools/jam_live.py").getFullPathName(), "--phrases", "0",
                          "--name", "_jamlive", "--human", ipc.getChildFile ("human.jsonl").getFullPathName(),
                          "--follow", "0.6" };
    // Tempo and key are passed only while a song with tracks plays; otherwise the scheduler gets
    // neither option.
    if (t.playing && t.hasTracks)
    {
        a.add ("--bpm=" + num (t.bpm, 2));
        // Drops whatever cannot be part of a key name such as "F# minor"; a key with nothing left
        // adds no option.
        const auto key = t.key.trim().retainCharacters ("ABCDEFGabcdefg#bmijnorMaj ");
        if (key.isNotEmpty())
            a.add ("--key=" + key);
    }
    // The words go after "--": a genre or vibe can never read as an option.
    a.add ("--");
    a.add (genre);
    a.add (mode);
    return a;
}

juce::StringArray JamSession::earArgs (double offsetBeat) const
{
    // The recording limit is the expected jam length, at least 10 s, plus 12 s: 120 s expected
    // gives 132, 5 s gives 22. While the length is unknown or zero the limit is one hour.
    const double seconds = expectedSeconds > 0.0 ? juce::jmax (expectedSeconds, 10.0) + 12.0 : 3600.0;
    return { python, root.getChildFile ("tools/audio_follow.py").getFullPathName(),
             "--record", "default", "--bpm", num (strip.bpm, 2), "--offset-beat", num (offsetBeat, 3),
             "--out", humanFile.getFullPathName(), "--max-sec", num (seconds, 1), "--",
             micTake.getFullPathName() };
}

//==============================================================================
void JamSession::toggle (const JamTransport& t, const JamChoices& c)
{
    if (armedAt >= 0.0)
    {
        // Nothing has been launched while armed, so clearing the beat is all it takes to back out.
        armedAt = -1.0;
        host.jamButton ("JAM");
        host.status ("jam disarmed");
        return;
    }
    if (ending)
    {
        // A second press while ending throws the jam away. With running cleared and takeHandled
        // set, no later poll reaches wrapUp and salvages the song.
        host.killProcess (JamProc::scheduler);
        host.takeOutput (JamProc::scheduler);
        stopEar();
        stopPlayer();
        ending = false;
        takeHandled = true;
        running = false;
        strip.live = false;
        host.jamButton ("JAM");
        host.status ("jam discarded");
        host.stripChanged();
        return;
    }
    if (running || host.isRunning (JamProc::scheduler))
    {
        // stopFile is an empty File until the first startNow has named it.
        if (stopFile != juce::File())
            writeTextAtomically (stopFile, "1");
        if (auto* p = host.player (false))
            p->finishAfterCurrent();
        // running stays true on purpose: pollFeed has to go on reading events until the scheduler
        // exits and wrapUp closes the jam.
        ending = true;
        host.jamButton ("ENDING");
        host.status ("the band finishes the phrase - take will be kept (press again to discard)");
        return;
    }
    // Without a playing edit and both meter functions there is no bar line to wait for, so the jam
    // starts at once.
    if (! t.editExists || ! t.playing || ! t.barAtBeat || ! t.barStartBeat)
    {
        startNow (t, c);
        return;
    }
    // Rounds up to the next bar line. In 4/4 with bars counted from 0, beat 5 is bar 1.25, so the
    // target is bar 2 at beat 8.
    const double bar = std::ceil (t.barAtBeat (t.beat));
    double at = t.barStartBeat (bar);
    // A bar line less than 0.05 beats away, or exactly at the current beat, is too close to wait
    // for: at beat 7.97 the target moves from 8 to 12.
    if (at - t.beat < 0.05)
        at = t.barStartBeat (bar + 1.0);
    armedAt = at;
    host.jamButton ("ARMED");
    host.status ("the band joins at the next bar...");
}

void JamSession::tickArmed (const JamTransport& t, const JamChoices& c)
{
    if (armedAt < 0.0 || ! t.editExists)
        return;
    const double b = t.beat;
    // Starts slightly early, when the transport stops, or when the beat has jumped far back. Armed
    // at beat 8, the jam starts from 7.98 on, but also below 3.5, so that a loop or a rewind does
    // not leave it waiting.
    if (! t.playing || b < 0.0 || b >= armedAt - 0.02 || b < armedAt - 4.5)
    {
        // Cleared before the start because state() tests armedAt first and would still report the
        // new jam as armed.
        armedAt = -1.0;
        startNow (t, c);
    }
}

void JamSession::startNow (const JamTransport& t, const JamChoices& c)
{
    ipc.createDirectory();
    feedFile = ipc.getChildFile ("live.jsonl");
    // The old feed and its read offset go together: a leftover feed would be replayed, and a stale
    // offset would skip the first events of the new one.
    feedFile.deleteFile();
    feedOffset = 0;

    jamPhrases.clear();
    strip.reset();
    strip.live = true;
    host.stripChanged();

    humanFile = ipc.getChildFile ("human.jsonl");
    humanFile.deleteFile();
    humanFile.create();
    stopFile = ipc.getChildFile ("stop");
    vibeFile = ipc.getChildFile ("vibe.txt");
    // The same paths serve every jam, so signals left from the last one must be gone before the
    // scheduler is launched.
    stopFile.deleteFile();
    vibeFile.deleteFile();

    jamFirstPhraseMs = 0.0;
    ending = false;
    takeHandled = false;
    // Wall clock time, because wrapUp compares it with the modification time of the song file.
    startTime = host.nowMs();
    drainDeadline = -1.0;
    expectedSeconds = 0.0;
    micOn = c.mic;

    // The first source that still has text after argWord wins: the genre box, then the producer's
    // genre, then "house".
    jamGenre = argWord (c.genreBox);
    if (jamGenre.isEmpty())
        jamGenre = argWord (c.producerGenre);
    if (jamGenre.isEmpty())
        jamGenre = "house";
    jamMode = argWord (c.vibe);
    if (jamMode.isEmpty())
        jamMode = "build";

    juce::String why;
    if (! host.startProcess (JamProc::scheduler, schedulerArgs (t, jamGenre, jamMode), why))
    {
        host.activity ("ERROR: the jam scheduler would not start");
        strip.reset();
        strip.live = false;
        // There is no take to look for, and running has not been set by this start.
        takeHandled = true;
        host.stripChanged();
        return;
    }
    // A null player does not stop the jam; each phrase_ready event then reports that its phrase
    // failed to load.
    if (auto* p = host.player (true))
    {
        p->setAllowedFolder (ipc);
        p->gain.store ((float) juce::jlimit (0.0, 1.5, c.gain));
    }
    running = true;
    host.jamButton ("STOP");
    host.status ("sound check... (" + jamGenre + " on '" + jamMode + "')");
    host.pill (jamGenre + " on '" + jamMode + "' - sound check", { "jam", "jam_live", "", "" });
    host.stripChanged();
}

//==============================================================================
void JamSession::pollFeed()
{
    if (! running)
        return;

    if (feedFile.existsAsFile())
    {
        const auto size = feedFile.getSize();
        if (size > feedOffset)
        {
            juce::FileInputStream in (feedFile);
            if (! in.openedOk())
                return;
            in.setPosition (feedOffset);
            // Reads at most kMaxFeedBytesPerPoll, so a large backlog is spread over several polls
            // instead of blocking the message thread.
            const auto want = (size_t) juce::jmin (size - feedOffset, kMaxFeedBytesPerPoll);
            juce::MemoryBlock block;
            block.setSize (want);
            const auto got = (size_t) juce::jmax (0, in.read (block.getData(), (int) want));
            const char* data = static_cast<const char*> (block.getData());
            // Cuts the block after its last newline, since the scheduler may be in the middle of a
            // line. With "a\nbc" read, the offset moves on by 2 and "bc" is read again next time.
            // This also keeps a UTF-8 character from being split.
            size_t lastEnd = got;
            while (lastEnd > 0 && data[lastEnd - 1] != '\n')
                --lastEnd;
            // Without this case the offset would stand still and every poll would read the same
            // bytes again. The rest of that line arrives later as a fragment, which handleLine
            // ignores unless it parses as an object.
            if (lastEnd == 0 && got == want && (juce::int64) want >= kMaxFeedBytesPerPoll)
            {
                feedOffset += (juce::int64) got;   // one line longer than a poll's read: skipped
            }
            else if (lastEnd > 0)
            {
                feedOffset += (juce::int64) lastEnd;
                const auto text = juce::String::fromUTF8 (data, (int) lastEnd);
                juce::StringArray lines;
                lines.addLines (text);
                for (const auto& line : lines)
                    handleLine (line);
                if (! running)
                    return;
            }
        }
    }
    else if (! host.isRunning (JamProc::scheduler))
    {
        // The process is gone and never made a feed, so there is nothing to play out or keep.
        endFailed();
        return;
    }

    if (host.isRunning (JamProc::scheduler))
        return;
    wrapUp();
}

void JamSession::endFailed()
{
    running = false;
    ending = false;
    takeHandled = true;
    strip.live = false;
    host.jamButton ("JAM");
    stopEar();
    auto out = host.takeOutput (JamProc::scheduler).trim();
    juce::String line = "ERROR: jam scheduler exited early";
    // Only the last line of the output is shown, which is where a script's error message usually
    // stands. Output of a single line is shown whole.
    if (out.isNotEmpty())
        line << " - " << out.fromLastOccurrenceOf ("\n", false, false).trim();
    host.activity (line);
    host.stripChanged();
}

void JamSession::wrapUp()
{
    if (auto* p = host.player (false))
    {
        if (p->isAttached() && ! p->finished.load())
        {
            // Wait for the queued phrases to play out, but not for ever: a
            // device that never pulls the player would keep the jam open.
            const double now = host.counterMs();
            // The deadline is set on the first call only and kept by later polls; setting it anew
            // each time would push it back for ever. With 12 s queued the wait ends at the latest
            // about 15 s after that first call.
            if (drainDeadline < 0.0)
                drainDeadline = now + p->secondsLeft() * 1000.0 + kDrainGraceMs;
            if (now < drainDeadline)
                return;
        }
        stopPlayer();
    }
    host.takeOutput (JamProc::scheduler);
    stopEar();
    // True only if no done event came, so the song file on disk is the one chance to keep the
    // take.
    if (! takeHandled)
    {
        const auto song = schedulerSong();
        // A song older than this jam is left alone. The 999 ms allow for file times in whole
        // seconds: a start at 10200 ms and a file written at 10900 but stamped 10000 still match,
        // as 10000 is not below 9201.
        if (song.existsAsFile() && song.getLastModificationTime().toMilliseconds() >= startTime - 999)
        {
            strip.live = false;
            keepTake (song);
            host.activity ("the band exited early - take salvaged");
        }
        takeHandled = true;
    }
    running = false;
    ending = false;
    strip.live = false;
    host.jamButton ("JAM");
    host.stripChanged();
}

void JamSession::stopPlayer()
{
    // Asks without creating, so stopping never makes a player just to stop it.
    if (auto* p = host.player (false))
        p->stop();
}

void JamSession::handleLine (const juce::String& raw)
{
    const auto line = raw.trim();
    // The length is checked before parsing, so an oversized line costs no JSON work.
    if (line.isEmpty() || line.getNumBytesAsUTF8() > (size_t) kMaxLineBytes)
        return;
    juce::var ev;
    if (! parseJsonText (line, ev) || ! ev.isObject())
        return;
    const auto kind = ev.getProperty ("ev", {}).toString();
    // The fallback stands in for a missing key only; a key that is present keeps its value,
    // whatever its type.
    const auto get = [&ev] (const char* key, const juce::var& fallback) {
        return ev.hasProperty (key) ? ev.getProperty (key, fallback) : fallback;
    };

    if (kind == "session")
    {
        const double bpm = (double) get ("bpm", 120.0);
        // Note times, bar lengths and the ear's arguments are computed from this tempo, so it is
        // kept finite and at 30 or more: 12 becomes 30, and a value that is not finite becomes
        // 120.
        strip.bpm = juce::jmax (30.0, std::isfinite (bpm) ? bpm : 120.0);
        // Stays 0 when the scheduler announces 0 phrases, which makes earArgs fall back to its one
        // hour limit.
        expectedSeconds = juce::jmax (0.0, (double) get ("phrases", 0) * (double) get ("phrase_dur", 0.0));
        host.status ("THE BAND: " + get ("genre", "?").toString() + " @ " + get ("bpm", 120).toString() + " bpm - "
                     + get ("phrases", 0).toString() + " phrases");
    }
    else if (kind == "phrase_ready")
    {
        const juce::File wav = ipc.getChildFile (get ("wav", "").toString());
        const double dur = (double) get ("dur_s", 0.0);
        double bars = (double) get ("bars", 0.0);
        const double start = (double) get ("start_beat", 0.0);
        const int phrase = (int) get ("phrase", 0);
        const bool repeat = (bool) get ("repeat", false);
        auto* p = host.player (false);
        if (p != nullptr && p->enqueue (wav, dur))
        {
            // The first phrase queued is beat 0 for human notes and for the ear. At least 1.0 is
            // stored because 0 means that no phrase has come yet.
            if (jamFirstPhraseMs <= 0.0)
            {
                jamFirstPhraseMs = juce::jmax (1.0, host.counterMs());
                if (micOn)
                    spawnEar (0.0);
            }
        }
        else
        {
            host.activity ("ERROR: jam phrase failed to load - " + wav.getFileName());
        }
        // Derives the length from the duration in bars of four beats: 8 s at 120 bpm is 8 * 120 /
        // 240 = 4 bars.
        if (bars <= 0.0)
            bars = dur * strip.bpm / 240.0;
        // punch_ready finds phrases by their index here, so they must arrive in order from 0, and
        // one that failed to load is recorded as well.
        jamPhrases.push_back ({ start, bars });
        // The upper limit matters because the model grows its list up to this number.
        strip.addBlock (juce::jlimit (0, 100000, phrase), start, bars, repeat);
        host.stripChanged();
    }
    else if (kind == "punch_ready")
    {
        const int phrase = (int) get ("phrase", -1);
        const juce::File wav = ipc.getChildFile (get ("wav", "").toString());
        const double atBeat = (double) get ("at_beat", 0.0);
        const double dur = (double) get ("dur_s", 0.0);
        double fraction = 0.0;
        // Turns the beat into a position within the phrase: for a phrase of 4 bars from beat 16, a
        // punch at beat 24 gives 8 / 16 = 0.5. An unknown phrase leaves 0.
        if (phrase >= 0 && phrase < (int) jamPhrases.size() && jamPhrases[(size_t) phrase].bars > 0.0)
            fraction = (atBeat - jamPhrases[(size_t) phrase].startBeat) / (jamPhrases[(size_t) phrase].bars * 4.0);
        auto* p = host.player (false);
        if (p != nullptr && wav.existsAsFile() && p->punchIn (phrase, fraction, wav, dur))
        {
            strip.addPunch (atBeat);
            host.pill ("PUNCH - the band answers mid-bar (ph" + juce::String (phrase) + ")", { "jam", "the band", "", "" });
            host.stripChanged();
        }
    }
    else if (kind == "decide")
    {
        const auto human = get ("human", {});
        const int phrase = (int) get ("phrase", 0);
        // A decision with human input marks the phrase after the one it names. That block may not
        // exist yet; the model remembers the mark until it does.
        if (auto* obj = human.getDynamicObject(); obj != nullptr && ! obj->getProperties().isEmpty())
        {
            strip.markFollow (juce::jlimit (0, 100000, phrase + 1));
            host.stripChanged();
        }
        host.status ("band ph" + juce::String (phrase) + ": heard " + get ("heard", 0).toString() + " vs "
                     + get ("target", 0).toString() + " -> " + get ("move", "?").toString());
    }
    else if (kind == "vibe_change")
    {
        const auto vibe = get ("vibe", "").toString().toLowerCase();
        if (vibe.isNotEmpty())
            host.selectVibe (vibe);
        host.status ("the band bends to '" + vibe + "'");
    }
    else if (kind == "done")
    {
        // running is left set, so polling goes on until the process has exited and the queued
        // audio has played out.
        strip.live = false;
        ending = false;
        // Set before keepTake and whatever its result, so wrapUp does not try the same song again.
        takeHandled = true;
        keepTake (juce::File::isAbsolutePath (get ("song", "").toString()) ? juce::File (get ("song", "").toString())
                                                                         : songs.getChildFile (get ("song", "").toString()));
        host.stripChanged();
    }
}

//==============================================================================
void JamSession::appendHumanNote (int pitch, float velocity)
{
    if (! running || jamFirstPhraseMs <= 0.0 || humanFile == juce::File())
        return;
    // Beats since the first phrase was queued: 3000 ms at 120 bpm is beat 6.
    const double start = (host.counterMs() - jamFirstPhraseMs) / 1000.0 * strip.bpm / 60.0;
    // Only the note-on is known here, so each note gets the same length of a quarter beat.
    const auto line = "{\"start\": " + num (start, 3) + ", \"len\": 0.25, \"pitch\": " + juce::String (juce::jlimit (0, 127, pitch))
                      + ", \"vel\": " + num (juce::jlimit (0.0f, 1.0f, velocity), 2) + "}\n";
    // One write on a descriptor opened for appending: a line never lands
    // inside one the ear appends at the same time.
    const int fd = ::open (humanFile.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // The note is dropped without a message; the jam goes on.
    if (fd < 0)
        return;
    const auto* bytes = line.toRawUTF8();
    const auto size = line.getNumBytesAsUTF8();
    [[maybe_unused]] const auto written = ::write (fd, bytes, size);
    ::close (fd);
}

void JamSession::micToggled (bool on)
{
    micOn = on;
    if (! running)
        return;
    // Before the first phrase, turning the mic on only stores the choice, and the phrase_ready
    // event starts the ear.
    if (! on)
    {
        stopEar();
        return;
    }
    // An ear started mid-jam is told how many beats have already passed, so its notes can share
    // the zero of appendHumanNote.
    if (! earRunning && jamFirstPhraseMs > 0.0)
        spawnEar ((host.counterMs() - jamFirstPhraseMs) / 1000.0 * strip.bpm / 60.0);
}

void JamSession::vibeChanged (const juce::String& text)
{
    if (! running || vibeFile == juce::File())
        return;
    writeTextAtomically (vibeFile, text.toLowerCase());
    host.status ("vibe -> " + text + " (the band bends)");
}

void JamSession::spawnEar (double offsetBeat)
{
    micTake = ipc.getChildFile ("mic_take.wav");
    micTake.deleteFile();
    juce::String why;
    const bool haveTool = root.getChildFile ("tools/audio_follow.py").existsAsFile();
    if (haveTool && host.startProcess (JamProc::ear, earArgs (offsetBeat), why))
    {
        earRunning = true;
        host.pill ("the band hears the room - mic ear on", { "ears", "audio ear", "", "" });
        return;
    }
    host.activity ("ERROR: the audio ear would not start (is arecord installed?)");
    // Puts everything back to "no ear": with micTake cleared stopEar has nothing to kill, and the
    // window's toggle is switched off to match.
    micOn = false;
    micTake = juce::File();
    host.micSpringBack();
}

void JamSession::stopEar()
{
    // Makes repeated calls harmless; several paths that end a jam call this without knowing
    // whether an ear was started.
    if (! earRunning && micTake == juce::File())
        return;
    // The ear and whatever it started (the recorder) share its process
    // group: ending the group ends them all, and nothing else.
    host.killProcess (JamProc::ear);
    host.takeOutput (JamProc::ear);
    earRunning = false;
    micTake = juce::File();
}

//==============================================================================
bool JamSession::keepTake (const juce::File& song)
{
    juce::String name = song.getFileNameWithoutExtension();
    bool kept = false;
    juce::String why;
    // Links are resolved first, so the folder test and the copy both use the real file and not the
    // name it was given under.
    const auto real = song.getLinkedTarget();
    Song parsed;
    if (! real.isAChildOf (songs.getLinkedTarget()) || real.getFileExtension() != ".json")
        why = "it is not a song of the songs folder";
    else if (! song.existsAsFile())
        why = "the band wrote no song";
    else if (! parseSong (real, parsed))
        why = "it does not read as a song";
    else
    {
        // Spaces and dashes, which argWord allows, are dropped from the file name: genre "lo-fi"
        // gives "jam_lofi_1".
        juce::String base = "jam_" + jamGenre.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz_0123456789");
        if (jamGenre.isEmpty())
            base = "jam_house";
        // Set in advance as the reason that holds if the loop finds all 99 names taken; a failed
        // copy replaces it.
        why = "no free name (" + base + "_1 .. " + base + "_99 are taken)";
        for (int n = 1; n <= 99; ++n)
        {
            const auto target = songs.getChildFile (base + "_" + juce::String (n) + ".json");
            if (target.exists())
                continue;
            juce::String error;
            if (copyFileAtomically (real, target, &error))
            {
                name = target.getFileNameWithoutExtension();
                kept = true;
            }
            else
            {
                why = "the copy failed: " + error;
            }
            // Only the first free name is tried, whether the copy worked or not.
            break;
        }
    }
    host.songsChanged();
    if (! kept)
    {
        // A failed keep also forgets an earlier take, so the merge button cannot bring in the
        // previous jam by mistake.
        jamTakeName = {};
        host.activity ("ERROR: jam take not kept: " + song.getFileName() + " - " + why);
        host.status ("! jam take not kept: " + why);
        host.stripChanged();
        return false;
    }
    jamTakeName = name.startsWith ("jam_") ? name : juce::String();
    host.pill ("take kept: " + name + " - '-> Song' merges it here", { "jam", "jam_live", "", "" });
    host.status ("jam take kept: " + name);
    host.stripChanged();
    return true;
}

juce::String JamSession::takeForMerge()
{
    // Handing the name over clears it, so a second press gets an empty name until another take is
    // kept.
    auto name = jamTakeName;
    jamTakeName = {};
    return name;
}

juce::String JamSession::mergeArgs (const juce::String& take)
{
    // The var takes shared ownership of the object and frees it.
    auto* args = new juce::DynamicObject();
    args->setProperty ("take", take);
    return juce::JSON::toString (juce::var (args), true);
}

juce::StringArray JamSession::genres()
{
    return { "house", "techno", "pop", "rock", "hiphop", "trap", "dnb", "lofi", "jazz", "funk", "disco", "ambient", "ballad" };
}

juce::StringArray JamSession::vibes()
{
    return { "build", "groove", "chill", "breakdown", "peak", "drop" };
}

int JamSession::vibeIndex (const juce::String& vibe)
{
    return vibes().indexOf (vibe, true);
}

double JamSession::playerProgress() const
{
    auto* p = host.player (false);
    if (p == nullptr)
        return 0.0;
    const auto pr = p->progress();
    if (pr.queued <= 0)
        return 0.0;
    // The whole part counts phrases and the rest is the position within the current one: phrase 2
    // at 50 of 200 is 2.25. The floor of 1 avoids dividing by a zero length.
    return pr.phrase + (double) pr.position / juce::jmax (1, pr.length);
}

} // namespace veskdaw
