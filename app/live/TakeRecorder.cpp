/*
 * Arms a lane's inputs on the live Edit, starts recording, and later turns the clips the engine
 * made into song data. arm() notes how many clips the track already has, and the harvest takes the
 * clips from that index on as new, so the earlier ones must not be removed or reordered in
 * between. Harvesting disarms the lane first, so a second harvest changes nothing. Engine times
 * are converted to quarter beats and rounded to three decimals before they are stored in the song.
 */
#include "TakeRecorder.h"

#include <engine/bridge/SongTime.h>
#include <song/AtomicFile.h>
#include <song/SongPaths.h>

#include "engine/live/EditLive.h"
#include "engine/model/Edit.h"
#include "engine/model/Engine.h"
#include "engine/model/WaveClip.h"

#include <algorithm>
#include <cmath>

namespace veskdaw
{
namespace
{
juce::String stemPart (const juce::String& name, const char* fallback)
{
    auto s = sanitiseSongName (name.replaceCharacter (':', '_'));
    return s.isEmpty() ? juce::String (fallback) : s;
}

juce::String trackLabel (const Song& song, int lane)
{
    return song.tracks[(size_t) lane].name;
}

bool isMidiType (engine::InputDeviceType t)
{
    return t == engine::InputDeviceType::physicalMidiDevice || t == engine::InputDeviceType::virtualMidiDevice;
}

// The returned var holds the reference to the new object, so nothing here deletes it. A note's
// chance is not written.
juce::var noteVar (const SongNote& n)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("start", n.start);
    o->setProperty ("len", n.len);
    o->setProperty ("pitch", n.pitch);
    o->setProperty ("vel", n.vel);
    return juce::var (o);
}
} // namespace

// For example -0.0625 becomes -62.5, then -63, then -0.063.
double TakeRecorder::round3 (double x)
{
    return (double) std::llround (x * 1000.0) / 1000.0;   // llround: halves away from zero
}

void TakeRecorder::growSongTo (Song& song, double endBeat)
{
    // The small subtraction keeps rounding noise from adding a bar: an end at bar position
    // 4.0000000001 still gives 4 bars, while 4.01 gives 5.
    const double bars = std::ceil (song.barAtBeat (endBeat) - 1.0e-9);
    song.lengthBars = std::max (song.lengthBars, bars);
}

juce::File TakeRecorder::takeFileFor (const juce::File& folder, const juce::String& songName, const juce::String& trackName)
{
    const auto stem = stemPart (songName, "song") + "_" + stemPart (trackName, "track") + "_take";
    auto f = folder.getChildFile (stem + ".wav");
    // The name is only tested, not reserved. The caller has to create the file before asking
    // again, or it gets the same name twice.
    for (int n = 2; f.exists(); ++n)
        f = folder.getChildFile (stem + " (" + juce::String (n) + ").wav");
    return f;
}

//==============================================================================
RecordOutcome TakeRecorder::arm (engine::Edit& edit, const Song& song, const ArmOptions& o)
{
    RecordOutcome r;
    // Disarmed first and set again only once the transport records, so after any failed return
    // isArmed() is false.
    armedLane = -1;
    const int lane = o.lane;
    if (lane < 0 || lane >= (int) song.tracks.size())
    {
        r.status = "select an instrument lane first (click its header)";
        return r;
    }
    auto* track = edit.getTrack (lane);
    if (track == nullptr)
    {
        r.status = "this lane has no engine track yet - press play once, then record";
        r.error = true;
        return r;
    }
    const auto name = trackLabel (song, lane);
    audioLane = song.tracks[(size_t) lane].source.kind == "audio";
    auto& transport = edit.getTransport();
    auto& live = edit.engine.getLive();

    int available = 0;
    if (audioLane)
    {
        for (auto* w : live.waves.getWaveInDevices())
        {
            w->setEnabled (true);
            w->setMonitorMode (engine::MonitorMode::on);
            ++available;
        }
        if (available == 0)
        {
            r.error = true;
            r.status = "no audio input device on this machine - cannot record the room";
            return r;
        }
        // An audio lane never loop-records; its loop region becomes a punch range further down.
        loopRecord = false;
    }
    else
    {
        live.midi.rescanMidiDeviceList();
        // An empty or reversed region counts as no loop, even with the button on.
        loopRecord = o.loopButton && o.loopEndBeat > o.loopStartBeat;
        for (auto* m : live.midi.getMidiInDevices())
        {
            if (! m->isAvailable())
                continue;
            m->setEnabled (true);
            m->setMonitorMode (engine::MonitorMode::on);
            // Merging is off only for a loop recording, where harvestMidi expects each pass as a
            // take of its own.
            m->setMergeRecordings (! loopRecord);
            ++available;
        }
        if (available == 0)
        {
            r.error = true;
            r.status = "no MIDI input on this machine - connect a keyboard, then record";
            return r;
        }
    }

    transport.ensureContextAllocated();
    int armed = 0;
    for (auto* inst : engine::getAllInputDevices (edit))
    {
        const auto type = inst->getInputDevice().getDeviceType();
        const bool wanted = audioLane ? type == engine::InputDeviceType::waveDevice : isMidiType (type);
        if (! wanted || ! inst->getInputDevice().isEnabled())
            continue;
        // An input that refuses the target is skipped, and one routed input is enough to go on. So
        // fewer may be armed than are available, and the MIDI status shows both numbers, such as
        // 1/2.
        if (inst->setTarget (track->itemID, true, nullptr, 0))
        {
            inst->setRecordingEnabled (track->itemID, true);
            ++armed;
        }
    }
    armedInputs = armed;
    if (armed == 0)
    {
        r.error = true;
        r.status = audioLane ? "no audio input could be routed to '" + name + "' - cannot record"
                             : "no MIDI input could be routed to '" + name + "' - cannot record";
        return r;
    }

    // Must be read before recording starts, since it marks where the new clips begin: with 3 clips
    // on the track the harvest starts at index 3.
    recordedClipCount = track->getNumClips();
    transport.stop (false, false, true);
    // With a region from 8 to 16 the transport is placed at 8 and the punch out is 16. Looping is
    // switched off so that playback runs past 16 instead of jumping back. Nothing here stops the
    // transport at that beat; pastPunchOut only reports that it was reached.
    const bool punch = audioLane && o.loopButton && o.loopEndBeat > o.loopStartBeat && o.loopStartBeat >= 0.0;
    punchOutBeat = punch ? o.loopEndBeat : -1.0;
    if (punch)
    {
        transport.setLooping (false);
        transport.setPosition (timeAtQuarter (song, &edit, o.loopStartBeat));
    }
    else if (loopRecord)
    {
        transport.setLoopRange ({ timeAtQuarter (song, &edit, o.loopStartBeat), timeAtQuarter (song, &edit, o.loopEndBeat) });
        transport.setLooping (true);
        transport.setPosition (timeAtQuarter (song, &edit, o.loopStartBeat));
    }
    else
    {
        transport.setPosition (timeAtQuarter (song, &edit, std::max (0.0, o.startBeat)));
    }
    if (o.countInMode >= 0)
        edit.getClick().setCountInMode (o.countInMode);
    // A refused start leaves the lane disarmed, although armedInputs already holds the number of
    // routed inputs.
    if (! transport.record (false, false))
    {
        auto why = edit.getLive().inputs.getRecordingProblems().joinIntoString ("; ");
        r.error = true;
        r.status = "recording did not start" + (why.isEmpty() ? juce::String() : ": " + why);
        return r;
    }

    armedLane = lane;
    r.ok = true;
    if (audioLane)
    {
        r.status = "REC (audio) on '" + name + "'  |  " + juce::String (armed) + " wave input(s) armed - play the room!"
                   + (punch ? " (punch " + juce::String (o.loopStartBeat, 2) + " - " + juce::String (o.loopEndBeat, 2) + ")"
                            : juce::String());
        r.activity = "[rec] audio capture armed (" + juce::String (armed) + " wave in) -> " + name;
    }
    else
    {
        r.status = "REC on '" + name + "'  |  " + juce::String (armed) + "/" + juce::String (available) + " midi inputs armed - play!";
        r.activity = "[rec] armed " + juce::String (armed) + " midi input(s) -> " + name;
    }
    return r;
}

// Compares clip counts only, and is false when no lane is armed or its track is gone.
bool TakeRecorder::hasNewClips (engine::Edit& edit) const
{
    auto* t = armedLane >= 0 ? edit.getTrack (armedLane) : nullptr;
    return t != nullptr && t->getNumClips() > recordedClipCount;
}

//==============================================================================
TakeRecorder::Harvest TakeRecorder::stopAndHarvest (engine::Edit& edit, Song& song, const juce::File& root, const juce::String& songName)
{
    // The stop has to come first, since the harvest reads the clips that the finished recording
    // leaves on the track.
    edit.getTransport().stop (false, false, true);
    return harvest (edit, song, root, songName);
}

TakeRecorder::Harvest TakeRecorder::harvest (engine::Edit& edit, Song& song, const juce::File& root, const juce::String& songName)
{
    Harvest h;
    const int lane = std::exchange (armedLane, -1);
    auto* track = lane >= 0 ? edit.getTrack (lane) : nullptr;
    // The song may have fewer tracks than when the lane was armed, so the index is checked again
    // before use.
    if (track == nullptr || lane >= (int) song.tracks.size())
    {
        h.outcome.status = "record stopped";
        return h;
    }
    h = audioLane ? harvestAudio (edit, *track, song, lane, root, songName) : harvestMidi (edit, *track, song, lane);
    // Problems are added to a finished outcome without touching ok or changed. A harvest can
    // therefore be both ok and an error, and what was recorded still counts as a change to the
    // song.
    const auto problems = edit.getLive().inputs.getRecordingProblems();
    if (! problems.isEmpty())
    {
        h.outcome.error = true;
        h.outcome.activity += (h.outcome.activity.isEmpty() ? "" : "\n") + ("[rec] recording problem: " + problems.joinIntoString ("; "));
    }
    return h;
}

// Copies each new wave clip's file into songs/takes and appends a song clip that points at the
// copy. A clip that fails is noted and the loop goes on, so one harvest can hold both new takes
// and failures.
TakeRecorder::Harvest TakeRecorder::harvestAudio (engine::Edit& edit, engine::AudioTrack& track, Song& song, int lane,
                                                  const juce::File& root, const juce::String& songName)
{
    Harvest h;
    // Reset here so that the diagnostics describe this harvest and not an earlier one.
    lastAudioTake = {};
    audioTakesHarvested = 0;
    auto& lt = song.tracks[(size_t) lane];
    const auto name = lt.name;
    const auto clips = track.getClips();
    const auto takes = root.getChildFile ("songs").getChildFile ("takes");
    juce::Array<juce::File> toDelete;
    juce::StringArray failed;
    double latestEnd = 0.0;

    for (int i = recordedClipCount; i < clips.size(); ++i)
    {
        auto* wave = dynamic_cast<engine::WaveClip*> (clips[i].get());
        if (wave == nullptr || ! wave->getSourceFile().existsAsFile())
            continue;
        const auto src = wave->getSourceFile();
        // A file this small counts as no recording: it is deleted later and is not a failure, so a
        // harvest of nothing else reports that no audio was captured.
        if (src.getSize() <= 127)
        {
            toDelete.add (src);
            continue;
        }
        if (! takes.isDirectory() && ! takes.createDirectory())
        {
            failed.add (src.getFullPathName() + " (cannot make songs/takes)");
            continue;
        }
        // Asked anew for each clip, after the previous copy exists, so two clips of one recording
        // get different names.
        const auto dest = takeFileFor (takes, songName, name);
        juce::String why;
        if (! copyFileAtomically (src, dest, &why))
        {
            failed.add (src.getFullPathName() + (why.isEmpty() ? juce::String() : " (" + why + ")"));
            continue;
        }
        // Listed only after the copy succeeded; a source that could not be copied stays where it
        // is.
        toDelete.add (src);
        const auto pos = wave->getPosition();
        const double qs = quarterAtTime (song, &edit, pos.getStart());
        const double qe = quarterAtTime (song, &edit, pos.getEnd());
        SongAudioClip c;
        c.file = "songs/takes/" + dest.getFileName();
        c.offsetSec = pos.offset;
        if (qs < 0.0)
        {
            // the take began before the song: the part before 0 is skipped in
            // the file, so what was played at 0 still sounds at 0
            c.offsetSec += -pos.getStart();
            c.startBeat = 0.0;
            // At 120 quarter beats a minute, a clip from -0.5 s to 1.5 s with offset 0 gets offset
            // 0.5, start 0 and length 3. Only the part after 0 counts towards the length.
            c.lengthBeats = std::max (0.25, round3 (qe));
        }
        else
        {
            c.startBeat = round3 (qs);
            // The length comes from the unrounded ends, so the rounding of the start does not add
            // to it. The minimum keeps a very short take from getting length 0: 0.1 becomes 0.25.
            c.lengthBeats = std::max (0.25, round3 (qe - qs));
        }
        lt.audioClips.push_back (c);
        ++h.audioAdded;
        lastAudioTake = { c.file, c.lengthBeats, dest.getSize() };
    }
    // Covers the lane's older clips too, so the song grows to hold the whole lane.
    for (auto& c : lt.audioClips)
        latestEnd = std::max (latestEnd, c.startBeat + c.lengthBeats);

    h.copyFailures = failed.size();
    audioTakesHarvested = h.audioAdded;
    if (h.audioAdded > 0)
    {
        growSongTo (song, latestEnd);
        h.changed = true;
        h.outcome.ok = true;
        h.outcome.status = "audio take recorded";
        h.outcome.activity = "[rec] " + juce::String (h.audioAdded) + " audio take(s) -> songs/takes, on '" + name + "' (part of the song now)";
    }
    else if (failed.isEmpty())
    {
        h.outcome.status = "record stopped";
        h.outcome.activity = "[rec] no audio captured (input silent or not armed?)";
    }
    // When some takes were copied and others not, the failure replaces the status line, but ok and
    // changed stay true and the activity text keeps both messages.
    if (! failed.isEmpty())
    {
        h.outcome.error = true;
        h.outcome.status = "take copy failed - the recording stays where the engine wrote it";
        h.outcome.activity += (h.outcome.activity.isEmpty() ? "" : "\n")
                              + ("[rec] could not copy into songs/takes: " + failed.joinIntoString ("; "));
    }
    for (auto& f : toDelete)
        f.deleteFile();
    return h;
}

// Converts the notes of each new MIDI clip to quarter beats and adds them to the lane. The earlier
// passes of a loop recording are collected apart and stored in the lane's extras once all clips
// are read.
TakeRecorder::Harvest TakeRecorder::harvestMidi (engine::Edit& edit, engine::AudioTrack& track, Song& song, int lane)
{
    Harvest h;
    auto& lt = song.tracks[(size_t) lane];
    const auto clips = track.getClips();
    juce::Array<juce::var> banked;
    const int takesBefore = lt.extras.getProperty ("takes", juce::var()).isArray()
                                ? lt.extras.getProperty ("takes", juce::var()).getArray()->size() : 0;
    double latestEnd = 0.0;

    for (int i = recordedClipCount; i < clips.size(); ++i)
    {
        auto* midi = dynamic_cast<engine::MidiClip*> (clips[i].get());
        if (midi == nullptr)
            continue;
        const double clipStart = quarterAtTime (song, &edit, midi->getPosition().getStart());
        // The time map is used from 0 on; a start before the song is extended backwards at the
        // rate of the first quarter. If one quarter is 2 engine beats there and 0 maps to 0, a
        // clip starting at quarter -0.5 gets base -1, and a note at its engine beat 1 lands on 0.
        const double base = engineBeatOf (song, std::max (0.0, clipStart))
                            + (clipStart < 0.0 ? clipStart * engineBeatOf (song, 1.0) : 0.0);
        auto convert = [&] (const std::vector<engine::MidiList::Note>& notes)
        {
            std::vector<SongNote> out;
            for (auto& n : notes)
            {
                const double s = quarterOfEngineBeat (song, base + n.startBeat);
                // A note that starts before the song is dropped whole, unlike an audio take, which
                // is trimmed.
                if (s < 0.0)
                    continue;
                // Both ends go through the map, so a note that crosses a change in the beat unit
                // gets its true length in quarters.
                const double e = quarterOfEngineBeat (song, base + n.startBeat + n.lengthInBeats);
                SongNote sn;
                sn.start = round3 (s);
                sn.len = std::max (0.05, round3 (e - s));
                sn.pitch = n.noteNumber;
                // Velocity 127 becomes 1.0 and 64 about 0.504; 3 would give about 0.024 and is
                // raised to 0.05.
                sn.vel = juce::jlimit (0.05, 1.0, n.velocity / 127.0);
                sn.chance = 1.0;
                out.push_back (sn);
            }
            return out;
        };
        std::vector<SongNote> kept;
        // With three passes, takes 0 and 1 are banked and take 2, the last, becomes the lane's
        // notes. A single pass or an ordinary recording goes through the clip's plain sequence
        // instead.
        if (midi->hasAnyTakes() && loopRecord && midi->getNumTakes() > 1)
        {
            kept = convert (midi->getTake (midi->getNumTakes() - 1));
            for (int t = 0; t < midi->getNumTakes() - 1; ++t)
            {
                const auto pass = convert (midi->getTake (t));
                if (pass.empty())
                    continue;
                juce::Array<juce::var> notes;
                for (auto& n : pass)
                    notes.add (noteVar (n));
                auto* o = new juce::DynamicObject();
                // Numbering goes on from the takes the lane already has: with 2 stored, the first
                // banked pass is "take 3 (rec)". A pass without notes is skipped and uses up no
                // number.
                o->setProperty ("name", "take " + juce::String (takesBefore + banked.size() + 1) + " (rec)");
                o->setProperty ("notes", notes);
                banked.add (juce::var (o));
            }
        }
        else
        {
            kept = convert (midi->getSequence().getNotes());
        }
        for (auto& n : kept)
        {
            latestEnd = std::max (latestEnd, n.start + n.len);
            lt.notes.push_back (n);
        }
        h.notesAdded += (int) kept.size();
    }

    if (! banked.isEmpty())
    {
        // setProperty below needs an object, so extras that hold none are replaced with an empty
        // one.
        if (! lt.extras.isObject())
            lt.extras = juce::var (new juce::DynamicObject());
        // The old takes are copied first and the new ones added behind them, so existing takes
        // keep their index.
        juce::Array<juce::var> all;
        if (auto* old = lt.extras.getProperty ("takes", juce::var()).getArray())
            all = *old;
        all.addArray (banked);
        lt.extras.getDynamicObject()->setProperty ("takes", all);
    }
    h.passesBanked = banked.size();
    // New notes were appended at the end, so the lane is put back in order of start. The stable
    // sort keeps older notes before new ones that start at the same beat.
    std::stable_sort (lt.notes.begin(), lt.notes.end(), [] (const SongNote& a, const SongNote& b) { return a.start < b.start; });

    const auto name = lt.name;
    // An empty last pass after earlier ones with notes is not "nothing": those passes were banked,
    // so the song did change.
    if (h.notesAdded == 0 && h.passesBanked == 0)
    {
        h.outcome.status = "record stopped";
        h.outcome.activity = "[rec] nothing recorded (no MIDI input played?)";
        return h;
    }
    // Only kept notes count towards the end; banked passes do not lengthen the song.
    growSongTo (song, latestEnd);
    h.changed = true;
    h.outcome.ok = true;
    h.outcome.status = h.notesAdded == 0 ? juce::String ("record stopped") : juce::String (h.notesAdded) + " notes recorded";
    h.outcome.activity = "[rec] " + juce::String (h.notesAdded) + " notes recorded into '" + name + "'"
                         + (h.passesBanked == 0 ? juce::String (" (now part of the song)")
                                                : " + " + juce::String (h.passesBanked)
                                                      + " earlier pass(es) banked as takes[] - comp spans back any time (comp_take / ask the agent)");
    return h;
}
} // namespace veskdaw
