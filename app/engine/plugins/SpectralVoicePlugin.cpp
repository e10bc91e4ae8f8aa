/*
 * Turns MIDI notes into summed cosine partials shaped by the curves of a capture file. On the
 * message thread loadCapture resolves the property, fetches or parses the lane and publishes the
 * list through notesExchange. applyToBuffer acquires that list at the start of a block, then
 * handles MIDI, renders the voices and removes finished ones. Voices hold raw pointers into the
 * current list, so a change of list must clear them before a curve is read. loadedCapture
 * remembers the last text loaded, which keeps the various triggers from loading unchanged text
 * again.
 */
#include "SpectralVoicePlugin.h"

#include <engine/hosting/PayloadPaths.h>
#include <song/PayloadRoot.h>
#include <song/SongJson.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace veskdaw
{
namespace
{
struct CachedLane
{
    juce::int64 modified = 0;
    // Shared ownership lets a plugin keep its list after the entry is replaced or the cache
    // cleared.
    std::shared_ptr<const SpectralVoicePlugin::NoteList> notes;
};

std::mutex laneCacheLock;
std::map<juce::String, CachedLane> laneCache;   // key: full path + "#" + lane

} // namespace

//==============================================================================
SpectralVoicePlugin::SpectralVoicePlugin (engine::PluginCreationInfo info) : Plugin (info)
{
    capture.referTo (state, "capture", getUndoManager(), juce::String());
    state.addListener (this);
}

SpectralVoicePlugin::~SpectralVoicePlugin()
{
    state.removeListener (this);
}

juce::File SpectralVoicePlugin::veskdawRootFile() { return veskdawRoot(); }

void SpectralVoicePlugin::clearCache()
{
    std::lock_guard<std::mutex> l (laneCacheLock);
    laneCache.clear();
}

SpectralVoicePlugin::NoteList SpectralVoicePlugin::parseCapture (const juce::String& json, const juce::String& lane)
{
    return parseCaptureText (json, lane);
}

void SpectralVoicePlugin::loadCapture()
{
    const auto text = capture.get();
    // Recorded before the file is looked at, so a capture that cannot be used is not tried again
    // on each initialise.
    loadedCapture = text;

    auto path = text;
    juce::String lane = "partials";
    // Split at the last "#", so a path may contain one itself: "a#b.json#bass" gives the path
    // "a#b.json" and the lane "bass".
    if (text.containsChar ('#'))
    {
        lane = text.fromLastOccurrenceOf ("#", false, false);
        path = text.upToLastOccurrenceOf ("#", false, false);
    }

    // Starts as an empty list, not null: an empty path or a refused file still replaces the
    // earlier notes, and playing falls back to the plain sine.
    std::shared_ptr<const NoteList> notes = std::make_shared<const NoteList>();
    if (path.isNotEmpty())
    {
        // Capture files come from songs: only those inside the allowed folders are read.
        const auto f = resolveSongPath (path, veskdawRootFile());
        if (mediaFileProblem (f).isEmpty())
        {
            const auto key = f.getFullPathName() + "#" + lane;
            const auto modified = f.getLastModificationTime().toMilliseconds();
            // Held through the parse, so a second plugin asking for the same lane waits and then
            // finds the finished list.
            std::lock_guard<std::mutex> l (laneCacheLock);
            auto it = laneCache.find (key);
            if (it != laneCache.end() && it->second.modified == modified)
                notes = it->second.notes;
            else
            {
                juce::var root;
                readJsonFile (f, root);
                notes = std::make_shared<const NoteList> (parseCaptureVar (root, lane));
                laneCache[key] = { modified, notes };
            }
        }
    }
    publish (std::move (notes));
}

void SpectralVoicePlugin::publish (std::shared_ptr<const NoteList> notes)
{
    // The published object owns a reference to the notes, which keeps the audio thread's raw
    // pointers valid whatever happens to the cache.
    notesExchange.publish (std::make_unique<Published> (Published { std::move (notes) }));
    edit.wakePlayback();
}

void SpectralVoicePlugin::collectGarbage()
{
    notesExchange.collect();
}

void SpectralVoicePlugin::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    // Listeners also hear changes in child trees, hence the test for the plugin's own state.
    if (tree == state && id == juce::Identifier ("capture") && capture.get() != loadedCapture)
        loadCapture();
}

void SpectralVoicePlugin::restorePluginStateFromValueTree (const juce::ValueTree& tree)
{
    if (tree.hasProperty ("capture"))
        capture = tree.getProperty ("capture").toString();
    else
        capture.resetToDefault();
    // Assigning the property may already have loaded it through the listener; then the texts match
    // and nothing is done.
    if (capture.get() != loadedCapture)
        loadCapture();
}

void SpectralVoicePlugin::initialise (const engine::PluginInitialisationInfo& info)
{
    sampleRate = info.sampleRate;
    // An empty capture equals the initial loadedCapture, so the second test is what gets a first
    // list published.
    if (capture.get() != loadedCapture || notesExchange.latest() == nullptr)
        loadCapture();
}

//==============================================================================
float SpectralVoicePlugin::curveAt (const Env& e, double u, unsigned& cursor) noexcept
{
    const auto count = (unsigned) e.times.size();
    if (count == 0)
        return 0.0f;
    if (count == 1)
    {
        cursor = 0;
        return e.values[0];
    }
    if (u <= e.times[0])
    {
        cursor = 0;
        return e.values[0];
    }
    if (u >= e.times[count - 1])
    {
        // Parked on the last segment, not the last point, so cursor + 1 stays a valid index.
        cursor = count - 2;
        return e.values[count - 1];
    }
    cursor = std::min (cursor, count - 2);
    // With times 0, 1, 2, 4 and u = 2.5 the cursor walks from 0 to 2; a is then 0.25, a quarter of
    // the way from the third value to the fourth.
    while (cursor + 1 < count - 1 && e.times[cursor + 1] <= u)
        ++cursor;
    while (cursor > 0 && e.times[cursor] > u)
        --cursor;
    const double t0 = e.times[cursor], t1 = e.times[cursor + 1];
    // Two points at the same time would otherwise divide by zero.
    if (t1 == t0)
        return e.values[cursor];
    const double a = (u - t0) / (t1 - t0);
    return (float) (e.values[cursor] + a * (e.values[cursor + 1] - e.values[cursor]));
}

void SpectralVoicePlugin::noteOn (int pitch, float velocity, double beat) noexcept
{
    // With all voice slots taken the new note is dropped; no sounding voice is stolen.
    if (numVoices >= maxVoices)
        return;
    const CapNote* chosen = nullptr;
    if (current != nullptr)
    {
        // The nearest start wins and must be closer than matchBeats. At beat 1.3, captured starts
        // 1.0 and 1.5 lie 0.3 and 0.2 away, so the second is chosen.
        double best = matchBeats;
        for (auto& n : *current)
            if (n.pitch == pitch)
                if (const double d = std::abs (n.start - beat); d < best)
                {
                    best = d;
                    chosen = &n;
                }
    }
    Voice v;
    v.note = chosen;
    v.start = beat;
    v.frequency = 440.0 * std::pow (2.0, (pitch - 69) / 12.0);
    v.pitch = pitch;
    // Relative to the captured velocity: 0.4 played on a note captured at 0.8 halves its level. A
    // captured velocity near zero would blow the quotient up, so it gives 1.
    v.gain = chosen == nullptr ? velocity : (chosen->vel > 1.0e-6f ? velocity / chosen->vel : 1.0f);
    voices[(size_t) numVoices++] = v;
}

void SpectralVoicePlugin::releaseAll() noexcept
{
    for (int i = 0; i < numVoices; ++i)
        voices[(size_t) i].released = true;
}

void SpectralVoicePlugin::applyToBuffer (const engine::PluginRenderContext& c)
{
    // take a newly loaded capture; voices of the old one stop at once
    if (auto* p = notesExchange.acquire(); p != taken)
    {
        taken = p;
        // Reloading an unchanged capture can publish the same cached list; the pointers then match
        // and the voices play on.
        if (auto* notes = p != nullptr ? p->notes.get() : nullptr; notes != current)
        {
            current = notes;
            numVoices = 0;
        }
    }

    auto* buf = c.destBuffer;
    if (buf == nullptr)
        return;
    const int n = c.bufferNumSamples;
    const double b = c.editBeats.start;
    const double e = c.editBeats.end;
    const double d = n >= 1 ? (e - b) / n : 0.0;

    const bool playing = c.isPlaying;
    if (wasPlaying && ! playing && ! c.isRendering)
        releaseAll();
    wasPlaying = playing;

    for (auto& ev : c.bufferForMidiMessages)
    {
        const auto& m = ev.message;
        if (m.isNoteOn())
            noteOn (m.getNoteNumber(), m.getFloatVelocity(), b);
        else if (m.isNoteOff())
        {
            for (int i = 0; i < numVoices; ++i)
                if (voices[(size_t) i].pitch == m.getNoteNumber() && ! voices[(size_t) i].released)
                    voices[(size_t) i].released = true;
        }
        else if (m.isAllNotesOff() || m.isAllSoundOff() || m.isResetAllControllers())
            releaseAll();
    }

    if (numVoices == 0)
        return;

    const double s = sampleRate > 0.0 ? 1.0 / sampleRate : 1.0 / 44100.0;
    const int channels = buf->getNumChannels();
    float* out0 = channels > 0 ? buf->getWritePointer (0, c.bufferStartSample) : nullptr;
    float* out1 = channels > 1 ? buf->getWritePointer (1, c.bufferStartSample) : nullptr;
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;

    for (int k = 0; k < numVoices; ++k)
    {
        auto& v = voices[(size_t) k];
        for (int j = 0; j < n && out0 != nullptr; ++j)
        {
            const double u = b + j * d - v.start;
            if (u < 0.0)
                continue;
            double a = 0.0, bend = 0.0;
            if (v.note != nullptr)
            {
                bend = curveAt (v.note->bend, u, v.bendCursor);
                const double g = curveAt (v.note->gain, u, v.gainCursor);
                a = v.note->peak * g;
                if (u > v.note->len)
                    v.done = true;
            }
            else
            {
                // d / s is beats per second, so t is the note's age in seconds: at 120 bpm, 0.2
                // beats give 0.1 s. The floor avoids dividing by zero when the block spans no
                // beats.
                const double t = u / std::max (d / s, 1.0e-9);
                // A 10 ms linear attack under an exponential decay: at 0.1 s the level is about
                // 0.82 * 0.2 = 0.16.
                a = std::exp (-2.0 * t) * std::min (t / 0.01, 1.0) * 0.2;
                if (u > v.fallbackLength)
                    v.done = true;
            }
            if (v.released)
            {
                // Fades linearly to zero over 4 ms, about 176 samples at 44.1 kHz, to avoid a
                // click. Leaving the loop at zero keeps the gain from going negative.
                v.releaseGain -= (float) (s / 0.004);
                if (v.releaseGain <= 0.0f)
                {
                    v.done = true;
                    break;
                }
            }
            // The phase is accumulated, so a moving bend changes the pitch without a jump in the
            // waveform. Bend is in cents: 1200 doubles the frequency.
            v.phase += std::pow (2.0, bend / 1200.0) * v.frequency * twoPi * s;
            const float sample = (float) (v.releaseGain * a * v.gain * std::cos (v.phase));
            out0[j] += sample;
            if (out1 != nullptr)
                out1[j] += sample;
        }
        v.phase = std::fmod (v.phase, twoPi);
    }

    // Compacts in place, keeping the order; `kept` never passes k, so no unread voice is
    // overwritten.
    int kept = 0;
    for (int k = 0; k < numVoices; ++k)
        if (! voices[(size_t) k].done)
            voices[(size_t) kept++] = voices[(size_t) k];
    numVoices = kept;
}

} // namespace veskdaw
