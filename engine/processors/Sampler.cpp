/*
 * Plays audio excerpts for incoming notes, mixing its voices into the first two channels. Edits
 * change the sounds list and its mirror in the state tree, then publish turns the list into a
 * fresh SoundSet with positions in samples. That set passes by atomic exchange through pending to
 * live, and later through retiring to garbage, so rendering neither waits for an edit nor deletes
 * a set. A voice points into the set it started with, which therefore has to outlive the voice.
 * applyToBuffer first takes a waiting set, then renders the stretches between note events.
 */
#include "Sampler.h"

#include <cmath>

namespace engine
{
const char* SamplerPlugin::xmlTypeName = "sampler";

namespace
{
const juce::Identifier soundType ("SOUND");
constexpr double releaseSeconds = 0.01;   // the fade of a released or stolen note

bool validIndex (size_t size, int i) noexcept { return i >= 0 && (size_t) i < size; }
double finiteOr (double v, double fallback) noexcept { return std::isfinite (v) ? v : fallback; }
} // namespace

SamplerPlugin::SamplerPlugin (PluginCreationInfo info) : Plugin (info)
{
    // The copy keeps the tree being read apart from state, whose SOUND children loadFromState
    // replaces.
    if (! info.isNewPlugin)
        loadFromState (state.createCopy());
}

SamplerPlugin::~SamplerPlugin()
{
    // A set sits in just one of the four slots at a time, so none is deleted twice; delete ignores
    // a null slot.
    delete pending.exchange (nullptr);
    delete garbage.exchange (nullptr);
    delete retiring;
    delete live;
}

//==============================================================================
juce::String SamplerPlugin::addSound (const juce::String& filePath, const juce::String& name,
                                      double startTime, double length, float gainDb)
{
    // A relative path is resolved against the working directory, and the full path is what gets
    // saved. Success returns an empty string; a load error returns its message before sounds or
    // state has changed.
    const juce::File f = juce::File::isAbsolutePath (filePath) ? juce::File (filePath)
                                                              : juce::File::getCurrentWorkingDirectory().getChildFile (filePath);
    juce::String error;
    auto data = AudioFileCache::getInstance().load (f, &error);
    if (data == nullptr)
        return "sampler could not load " + f.getFullPathName() + ": " + error;

    SoundInfo s;
    s.file = f.getFullPathName();
    s.name = name.isNotEmpty() ? name : f.getFileNameWithoutExtension();
    s.start = juce::jmax (0.0, finiteOr (startTime, 0.0));
    // A length of 0 means up to the end of the file, as publish resolves it.
    s.length = juce::jmax (0.0, finiteOr (length, 0.0));
    s.gainDb = std::isfinite (gainDb) ? juce::jlimit (-100.0f, 24.0f, gainDb) : 0.0f;
    s.data = std::move (data);
    sounds.push_back (std::move (s));
    // The child must exist before writeSoundToState looks for it: the sound at index i belongs to
    // the SOUND child at the same count.
    state.appendChild (juce::ValueTree (soundType), nullptr);
    writeSoundToState ((int) sounds.size() - 1);
    publish();
    return {};
}

void SamplerPlugin::removeSound (int index)
{
    if (! validIndex (sounds.size(), index))
        return;
    // Later sounds move down one index, so the children are rebuilt to match. Voices already
    // playing the removed sound go on from the older set.
    sounds.erase (sounds.begin() + index);
    rebuildStateChildren();
    publish();
}

void SamplerPlugin::clearSounds()
{
    sounds.clear();
    rebuildStateChildren();
    publish();
}

void SamplerPlugin::setSoundParams (int index, int keyNote, int minNote, int maxNote)
{
    if (! validIndex (sounds.size(), index))
        return;
    auto& s = sounds[(size_t) index];
    s.keyNote = juce::jlimit (0, 127, keyNote);
    // Limits given the wrong way round are put in order: 72 and 60 are stored as 60..72.
    s.minNote = juce::jlimit (0, 127, juce::jmin (minNote, maxNote));
    s.maxNote = juce::jlimit (0, 127, juce::jmax (minNote, maxNote));
    writeSoundToState (index);
    publish();
}

void SamplerPlugin::setSoundGain (int index, float gainDb)
{
    if (! validIndex (sounds.size(), index))
        return;
    sounds[(size_t) index].gainDb = std::isfinite (gainDb) ? juce::jlimit (-100.0f, 24.0f, gainDb) : 0.0f;
    writeSoundToState (index);
    publish();
}

void SamplerPlugin::setSoundExcerpt (int index, double startTime, double length)
{
    if (! validIndex (sounds.size(), index))
        return;
    auto& s = sounds[(size_t) index];
    // The excerpt is not compared with the file's length here; publish limits it to the samples
    // there are.
    s.start = juce::jmax (0.0, finiteOr (startTime, 0.0));
    s.length = juce::jmax (0.0, finiteOr (length, 0.0));
    writeSoundToState (index);
    publish();
}

void SamplerPlugin::setSoundOpenEnded (int index, bool openEnded)
{
    if (! validIndex (sounds.size(), index))
        return;
    sounds[(size_t) index].openEnded = openEnded;
    writeSoundToState (index);
    publish();
}

// In these getters an index out of range gives a neutral value: empty text, 0 or false, and -1 for
// the keys, which no stored key can equal because those are limited to 0..127.
juce::String SamplerPlugin::getSoundName (int i) const { return validIndex (sounds.size(), i) ? sounds[(size_t) i].name : juce::String(); }
juce::String SamplerPlugin::getSoundFile (int i) const { return validIndex (sounds.size(), i) ? sounds[(size_t) i].file : juce::String(); }
int SamplerPlugin::getKeyNote (int i) const { return validIndex (sounds.size(), i) ? sounds[(size_t) i].keyNote : -1; }
int SamplerPlugin::getMinKey (int i) const { return validIndex (sounds.size(), i) ? sounds[(size_t) i].minNote : -1; }
int SamplerPlugin::getMaxKey (int i) const { return validIndex (sounds.size(), i) ? sounds[(size_t) i].maxNote : -1; }
float SamplerPlugin::getSoundGainDb (int i) const { return validIndex (sounds.size(), i) ? sounds[(size_t) i].gainDb : 0.0f; }
double SamplerPlugin::getSoundStartTime (int i) const { return validIndex (sounds.size(), i) ? sounds[(size_t) i].start : 0.0; }
double SamplerPlugin::getSoundLength (int i) const { return validIndex (sounds.size(), i) ? sounds[(size_t) i].length : 0.0; }
bool SamplerPlugin::isSoundOpenEnded (int i) const { return validIndex (sounds.size(), i) && sounds[(size_t) i].openEnded; }

//==============================================================================
void SamplerPlugin::writeSoundToState (int index)
{
    auto child = state.getChildWithName (soundType);
    int n = 0;
    // Counts SOUND children only, since n++ runs just when the type matches. With a child of
    // another type in front, index 1 is still the second SOUND.
    for (auto c : state)
        if (c.hasType (soundType) && n++ == index)
        {
            child = c;
            break;
        }
    if (! child.isValid())
        return;
    const auto& s = sounds[(size_t) index];
    child.setProperty ("file", s.file, nullptr);
    child.setProperty ("name", s.name, nullptr);
    child.setProperty ("start", s.start, nullptr);
    child.setProperty ("length", s.length, nullptr);
    child.setProperty ("gainDb", s.gainDb, nullptr);
    child.setProperty ("keyNote", s.keyNote, nullptr);
    child.setProperty ("minNote", s.minNote, nullptr);
    child.setProperty ("maxNote", s.maxNote, nullptr);
    child.setProperty ("openEnded", s.openEnded, nullptr);
}

void SamplerPlugin::rebuildStateChildren()
{
    // Runs backwards because removing a child shifts the ones after it.
    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i).hasType (soundType))
            state.removeChild (i, nullptr);
    for (size_t i = 0; i < sounds.size(); ++i)
    {
        state.appendChild (juce::ValueTree (soundType), nullptr);
        writeSoundToState ((int) i);
    }
}

void SamplerPlugin::loadFromState (const juce::ValueTree& v)
{
    sounds.clear();
    for (auto c : v)
    {
        if (! c.hasType (soundType))
            continue;
        SoundInfo s;
        s.file = c["file"].toString();
        s.name = c["name"].toString();
        s.start = juce::jmax (0.0, finiteOr ((double) c.getProperty ("start", 0.0), 0.0));
        s.length = juce::jmax (0.0, finiteOr ((double) c.getProperty ("length", 0.0), 0.0));
        s.gainDb = (float) finiteOr ((double) c.getProperty ("gainDb", 0.0), 0.0);
        s.keyNote = juce::jlimit (0, 127, (int) c.getProperty ("keyNote", 60));
        s.minNote = juce::jlimit (0, 127, (int) c.getProperty ("minNote", 0));
        s.maxNote = juce::jlimit (0, 127, (int) c.getProperty ("maxNote", 127));
        s.openEnded = (bool) c.getProperty ("openEnded", false);
        // The entry is kept even without audio, so indices and saved settings survive; noteOn
        // passes over a sound whose data is null.
        if (juce::File::isAbsolutePath (s.file))
            s.data = AudioFileCache::getInstance().load (juce::File (s.file));   // a missing file stays silent
        sounds.push_back (std::move (s));
    }
    // Writes the limited values back, so that state agrees with sounds whichever tree they were
    // read from.
    rebuildStateChildren();
    publish();
}

void SamplerPlugin::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    loadFromState (v);
}

void SamplerPlugin::publish()
{
    auto set = std::make_unique<SoundSet>();
    set->sounds.reserve (sounds.size());
    for (auto& s : sounds)
    {
        PlaySound p;
        p.data = s.data;
        if (p.data != nullptr)
        {
            // Seconds become positions at the file's own rate: start 0.5 s and length 1 s at 44100
            // Hz give 22050 and 66150. The limits keep 0 <= firstSample <= endSample <= total, so
            // an excerpt that starts past the end is empty and noteOn skips it.
            const auto total = p.data->getNumSamples();
            p.firstSample = juce::jlimit ((juce::int64) 0, total, (juce::int64) std::llround (s.start * p.data->sampleRate));
            p.endSample = s.length > 0.0 ? juce::jlimit (p.firstSample, total, p.firstSample + (juce::int64) std::llround (s.length * p.data->sampleRate))
                                         : total;
        }
        // A gain of -100 dB or less becomes exactly 0.
        p.gain = juce::Decibels::decibelsToGain (s.gainDb, -100.0f);
        p.keyNote = s.keyNote;
        p.minNote = s.minNote;
        p.maxNote = s.maxNote;
        p.openEnded = s.openEnded;
        set->sounds.push_back (std::move (p));
    }
    // A set that playback has finished with is freed here. The exchange on pending hands back a
    // set that was never taken, so of several edits between two blocks just the last one is
    // adopted.
    delete garbage.exchange (nullptr);
    delete pending.exchange (set.release());
}

//==============================================================================
void SamplerPlugin::initialise (const PluginInitialisationInfo& info)
{
    sampleRate = info.sampleRate > 0.0 ? info.sampleRate : 44100.0;
    // The latest published set becomes live here, ahead of the first block.
    deinitialise();
}

void SamplerPlugin::deinitialise()
{
    // the audio thread cannot reach the plugin now: settle the hand-over
    for (auto& v : voices)
        v = {};
    activeVoices.store (0);
    // The voices are cleared before this because they point into the sets deleted here. Without a
    // pending set, live stays and can be played again after the next initialise.
    if (auto* p = pending.exchange (nullptr))
    {
        delete live;
        live = p;
    }
    delete retiring;
    retiring = nullptr;
    delete garbage.exchange (nullptr);
}

void SamplerPlugin::reset()
{
    // Cuts the voices without a fade and leaves the sets where they are.
    allNotesOff (true);
}

// Moves sets along without deleting. If A is sounding while B and then C are published, B becomes
// live and A retiring, and C waits in pending until no voice uses A and garbage is empty, because
// there is one retiring slot. Once in garbage, A is freed by a later publish, deinitialise or the
// destructor.
void SamplerPlugin::takePendingSet() noexcept
{
    if (retiring != nullptr)
    {
        bool used = false;
        for (auto& v : voices)
            used = used || (v.active() && v.set == retiring);
        // A full garbage slot must not be overwritten, or the set in it would leak; the next
        // publish empties it.
        if (! used && garbage.load() == nullptr)
        {
            garbage.store (retiring);
            retiring = nullptr;
        }
    }
    if (retiring == nullptr)
        if (auto* p = pending.exchange (nullptr))
        {
            retiring = live;
            live = p;
        }
}

void SamplerPlugin::noteOn (int note, float velocity) noexcept
{
    if (live == nullptr)
        return;
    // Each playable sound whose key range holds the note starts its own voice, so overlapping
    // ranges sound together.
    for (auto& s : live->sounds)
    {
        if (note < s.minNote || note > s.maxNote || s.data == nullptr || s.endSample <= s.firstSample)
            continue;

        Voice* v = nullptr;
        for (auto& cand : voices)
            if (! cand.active())
            {
                v = &cand;
                break;
            }
        if (v == nullptr)
        {
            // steal the oldest voice
            v = &voices[0];
            // ageCounter rises with each start, so the lowest age belongs to the voice that
            // started first.
            for (auto& cand : voices)
                if (cand.age < v->age)
                    v = &cand;
        }
        // This marks the set as in use for takePendingSet, which keeps it, and with it the sound
        // pointer below, valid while the voice plays.
        v->set = live;
        v->sound = &s;
        v->note = note;
        v->pos = (double) s.firstSample;
        // Source samples to advance per output sample. Note 72 on key 60 doubles the speed, and a
        // 44100 Hz file at an output rate of 48000 Hz scales that to 2 * 0.91875 = 1.8375.
        v->step = std::pow (2.0, (note - s.keyNote) / 12.0) * s.data->sampleRate / sampleRate;
        v->gain = juce::jlimit (0.0f, 1.0f, velocity) * s.gain;
        v->releaseGain = 1.0f;
        v->releaseStep = 0.0f;
        v->age = ++ageCounter;
    }
}

void SamplerPlugin::noteOff (int note) noexcept
{
    // The amount the release gain loses per sample: at 44100 Hz it is 1 / 441, so the fade lasts
    // 441 samples.
    const float step = (float) (1.0 / (releaseSeconds * sampleRate));
    // Releases all voices of this note, layered and repeated ones included. Open-ended sounds
    // ignore the note-off and play on to the end of their excerpt unless stolen or stopped by
    // allNotesOff.
    for (auto& v : voices)
        if (v.active() && v.note == note && ! v.sound->openEnded && v.releaseStep == 0.0f)
            v.releaseStep = step;
}

// The soft form also fades open-ended sounds, which noteOff leaves alone; the hard form frees the
// voices at once.
void SamplerPlugin::allNotesOff (bool hard) noexcept
{
    const float step = (float) (1.0 / (releaseSeconds * sampleRate));
    for (auto& v : voices)
    {
        if (! v.active())
            continue;
        if (hard)
            v = {};
        else if (v.releaseStep == 0.0f)
            v.releaseStep = step;
    }
}

void SamplerPlugin::renderVoices (juce::AudioBuffer<float>& buf, int start, int num) noexcept
{
    // Voices are added to what the buffer already holds, so the caller must provide two channels
    // with valid content.
    auto* outL = buf.getWritePointer (0, start);
    auto* outR = buf.getWritePointer (1, start);
    for (auto& v : voices)
    {
        if (! v.active())
            continue;
        const auto& s = *v.sound;
        const auto& data = *s.data;
        const float* inL = data.samples.getReadPointer (0);
        const float* inR = data.samples.getReadPointer (data.getNumChannels() > 1 ? 1 : 0);
        const juce::int64 first = s.firstSample, end = s.endSample;
        // The interpolation reads one sample before idx and two after it. Outside the excerpt
        // these count as silence, so neighbouring audio in the file does not leak in at the edges.
        auto at = [first, end] (const float* d, juce::int64 i) noexcept { return i >= first && i < end ? d[i] : 0.0f; };

        for (int i = 0; i < num; ++i)
        {
            // Tested before reading, so a voice that runs out on the last sample of one call is
            // freed at the start of the next. Clearing it makes it available to noteOn, and the
            // break is needed because its position is gone.
            if (v.pos >= (double) end || v.releaseGain <= 0.0f)
            {
                v = {};
                break;
            }
            // pos starts at firstSample and moves forward, so it is not negative: the cast rounds
            // down and t is the fraction left over.
            const auto idx = (juce::int64) v.pos;
            const float t = (float) (v.pos - (double) idx);
            // 4-point Hermite interpolation
            auto interp = [&] (const float* d) noexcept
            {
                // The curve passes through x0 at t = 0 and x1 at t = 1. For the samples 0, 1, 2,
                // 3, c1 is 1 while c2 and c3 are 0, so t = 0.5 gives 1.5.
                const float xm1 = at (d, idx - 1), x0 = at (d, idx), x1 = at (d, idx + 1), x2 = at (d, idx + 2);
                const float c1 = 0.5f * (x1 - xm1);
                const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
                const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
                return ((c3 * t + c2) * t + c1) * t + x0;
            };
            const float g = v.gain * v.releaseGain;
            const float l = interp (inL);
            outL[i] += g * l;
            // A mono file has inR equal to inL, so the left result is reused instead of being
            // worked out twice.
            outR[i] += g * (inR == inL ? l : interp (inR));
            v.pos += v.step;
            if (v.releaseStep > 0.0f)
                v.releaseGain -= v.releaseStep;
        }
    }
}

void SamplerPlugin::applyToBuffer (const PluginRenderContext& rc)
{
    // Done once, ahead of the events, so that the notes started in one block come from the same
    // set. It also runs when the buffer has too few channels to render.
    takePendingSet();
    auto& buf = *rc.destBuffer;
    if (buf.getNumChannels() < 2)
        return;

    int pos = 0;
    const int n = rc.bufferNumSamples;
    for (auto& e : rc.bufferForMidiMessages)
    {
        // Events split the block: one at 100 in a block of 256 lets the voices render 0..100
        // before it takes effect, and 100..256 after. An offset behind pos renders nothing and
        // acts at pos, and one outside the block is limited to its edge.
        const int at = juce::jlimit (0, n, e.sampleOffset);
        if (at > pos)
        {
            renderVoices (buf, rc.bufferStartSample + pos, at - pos);
            pos = at;
        }
        // By default JUCE treats a note-on with velocity 0 as a note-off. All-notes-off fades the
        // voices, while all-sound-off cuts them.
        const auto& m = e.message;
        if (m.isNoteOn())
            noteOn (m.getNoteNumber(), m.getFloatVelocity());
        else if (m.isNoteOff())
            noteOff (m.getNoteNumber());
        else if (m.isAllNotesOff() || m.isAllSoundOff())
            allNotesOff (m.isAllSoundOff());
    }
    if (n > pos)
        renderVoices (buf, rc.bufferStartSample + pos, n - pos);

    int active = 0;
    for (auto& v : voices)
        active += v.active() ? 1 : 0;
    // Counted after rendering, so voices found finished in this block are left out.
    activeVoices.store (active, std::memory_order_relaxed);
}

} // namespace engine
