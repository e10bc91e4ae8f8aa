/*
 * Holds the decisions behind MIDI input as functions of the song and plain values, with no engine
 * calls. routeMidiInput sorts a message in a fixed order: followed clock, controller profiles,
 * then plain CC or note. The pad functions map notes to scenes and scenes to light values from one
 * shared scene count. MidiLearn and the binding functions edit the song's midiMap, which refers to
 * tracks by name, so renaming has to update both. The hotplug tracker compares each port list with
 * the one before it.
 */
#include "MidiHands.h"

namespace veskdaw
{

MidiRoute routeMidiInput (const juce::MidiMessage& m, const juce::String& portName, bool clockFollow,
                          MidiClockFollower& clock, const ControllerProfiles& profiles, double nowMs)
{
    MidiRoute r;
    if (clockFollow)
    {
        if (m.isMidiClock())
        {
            if (auto bpm = clock.clock (nowMs); bpm > 0.0)
            {
                r.kind = MidiRoute::Kind::tempo;
                r.bpm = bpm;
            }
            // While following, a clock ends here even when it yields no tempo. With following off,
            // clock, start and stop fail the note and CC test below and come back as an empty
            // route.
            return r;
        }
        if (m.isMidiStart() || m.isMidiStop())
        {
            r.kind = m.isMidiStart() ? MidiRoute::Kind::start : MidiRoute::Kind::stop;
            return r;
        }
    }

    const bool noteOn = m.isNoteOn(); // JUCE counts velocity 0 as a note-off
    const bool cc = m.isController();
    if (! noteOn && ! cc)
        return r;

    const int number = noteOn ? m.getNoteNumber() : m.getControllerNumber();
    // A note that triggers a hardware action counts as fully pressed, 1.0, whatever its velocity.
    // A CC of 64 gives about 0.504.
    const float value = cc ? (float) m.getControllerValue() / 127.0f : 1.0f;
    auto action = profiles.resolve (portName, noteOn, m.getChannel(), number);
    // "consumed" is a non-empty action too, so a silenced control leaves here and does not reach
    // learn, the bindings or the pads.
    if (action.isNotEmpty())
    {
        r.kind = MidiRoute::Kind::hwAction;
        r.action = action;
        r.value = value;
        r.number = number;
        return r;
    }
    r.number = number;
    if (cc)
    {
        r.kind = MidiRoute::Kind::cc;
        r.value = value;
    }
    else
    {
        r.kind = MidiRoute::Kind::note;
        r.value = m.getFloatVelocity();
    }
    return r;
}

//==============================================================================
int steppedScene (int current, int delta, int sceneCount)
{
    // A negative current counts as scene 0 before the step, so -1 with delta 1 gives 1. With 4
    // scenes, 3 plus 1 stays at 3; with none the result is 0.
    return juce::jlimit (0, juce::jmax (0, sceneCount - 1), juce::jmax (0, current) + delta);
}

int nextVibeIndex (int current, int count)
{
    if (count <= 0)
        return -1;
    // Wraps at the end and treats a negative index as not started: with 4 entries, 3 and -1 both
    // give 0.
    return current + 1 >= count || current < 0 ? 0 : current + 1;
}

//==============================================================================
int gridSceneCount (const Song& s)
{
    // The longest of the scene list and each track's slots decides, with a floor of 4, so the
    // count can exceed the number of scene names.
    int n = s.scenes.size();
    for (auto& t : s.tracks)
        n = juce::jmax (n, (int) t.slots.size());
    return juce::jmax (4, n);
}

PadOutcome padForNote (int note, const Song& s)
{
    PadOutcome o;
    if (s.scenes.isEmpty())
        return o;
    // Tested before the scene range, so note 51 stops the clips even when a 16th scene exists (51
    // - 36 = 15).
    if (note == 51)
        o.kind = PadOutcome::Kind::stopAll;
    else if (note >= 36 && note - 36 < gridSceneCount (s))
    {
        o.kind = PadOutcome::Kind::launch;
        o.scene = note - 36;
    }
    return o;
}

juce::String padStatusText (const Song& s, int scene)
{
    // The index is held to the last name: with two names, scene 3 shows the second.
    auto name = s.scenes.isEmpty() ? juce::String() : s.scenes[juce::jmin (scene, s.scenes.size() - 1)];
    return "midi pad -> scene " + name;
}

std::vector<int> padLedVelocities (int sceneCount, const std::function<bool (int)>& playing,
                                   const std::function<bool (int)>& filled)
{
    std::vector<int> v;
    const int n = juce::jlimit (0, 64, sceneCount);
    // Playing wins over filled, and 0 leaves the pad dark.
    for (int j = 0; j < n; ++j)
        v.push_back (playing (j) ? 19 : filled (j) ? 13 : 0);
    return v;
}

bool sceneFilled (const Song& s, int scene)
{
    for (auto& t : s.tracks)
        if (scene >= 0 && scene < (int) t.slots.size() && t.slots[(size_t) scene].present)
            return true;
    return false;
}

bool isPadOutputName (const juce::String& portName)
{
    auto n = portName.toLowerCase();
    for (auto* key : { "launchpad", "apc", "push", "midimix", "pad" })
        if (n.contains (key))
            return true;
    return false;
}

//==============================================================================
juce::String MidiLearn::armFor (const Song& s, int track, const juce::String& param)
{
    if (track < 0 || track >= (int) s.tracks.size() || (param != "volume" && param != "pan"))
        return {};
    arm (track, param);
    return "MIDI learn: move a knob on your controller for " + s.tracks[(size_t) track].name + "." + param + " (Esc cancels)";
}

juce::String MidiLearn::learn (Song& s, int cc)
{
    jassert (armedFor (s));
    // The track's name is stored, not its index, so the binding survives reordering. Earlier
    // bindings of the same CC stay, which lets one knob drive several parameters.
    SongMidiMap m;
    m.cc = cc;
    m.track = s.tracks[(size_t) learnTrack].name;
    m.param = learnParam;
    s.midiMap.push_back (m);
    learnTrack = -1;
    return "learned: CC" + juce::String (cc) + " -> " + m.track + "." + m.param;
}

bool forgetBinding (Song& s, int index)
{
    if (index < 0 || index >= (int) s.midiMap.size())
        return false;
    s.midiMap.erase (s.midiMap.begin() + index);
    return true;
}

// An empty result means success or an unchanged name. Each error returns before the song is
// touched.
juce::String renameTrackWithBindings (Song& s, int trackIndex, const juce::String& newName)
{
    if (trackIndex < 0 || trackIndex >= (int) s.tracks.size())
        return "no such track";
    const auto name = newName.trim();
    if (name.isEmpty())
        return "a track needs a name";
    // Parameter lookup reads "master" as the master chain, so a track of that name could not be
    // reached by its bindings.
    if (name.equalsIgnoreCase ("master"))
        return "\"master\" is the master chain's name - pick another";
    const auto old = s.tracks[(size_t) trackIndex].name;
    if (name == old)
        return {};
    for (size_t i = 0; i < s.tracks.size(); ++i)
        if ((int) i != trackIndex && s.tracks[i].name == name)
            return "a track named \"" + name + "\" already exists";
    s.tracks[(size_t) trackIndex].name = name;
    // Bindings left on the old name would no longer find their track.
    for (auto& m : s.midiMap)
        if (m.track == old)
            m.track = name;
    return {};
}

//==============================================================================
MidiPortsChange MidiHotplugTracker::update (const juce::StringArray& ids)
{
    MidiPortsChange c;
    if (! knownSet)
    {
        // The first list is only a baseline, so ports present at the start are not reported as
        // added.
        knownIds = ids;
        knownSet = true;
        c.first = true;
        return c;
    }
    // Order counts here: A, B followed by B, A is marked changed, with nothing added or removed.
    if (ids == knownIds)
        return c;
    c.changed = true;
    for (auto& id : ids)
        if (! knownIds.contains (id))
            c.added.add (id);
    for (auto& id : knownIds)
        if (! ids.contains (id))
            c.removed.add (id);
    knownIds = ids;
    return c;
}

int hotplugTargetTrack (int selectedTrack, int numAudioTracks)
{
    if (numAudioTracks <= 0)
        return -1;
    // With 4 tracks, -1 gives 0 and 9 gives 3.
    return juce::jlimit (0, numAudioTracks - 1, selectedTrack);
}

juce::String hotplugPillText (const juce::String& portName, const juce::String& trackName)
{
    return portName + " plugged in - live" + (trackName.isNotEmpty() ? " on " + trackName : juce::String());
}

juce::String hotplugStatusText (const juce::String& portName)
{
    return "MIDI in: " + portName + " (hot)";
}

} // namespace veskdaw
