#include "Recording.h"
#include "engine/model/Edit.h"
#include "EditLive.h"
#include "engine/playback/RenderPlan.h"
#include "TrackFeed.h"
#include "engine/model/WaveClip.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <map>
#include <semaphore.h>
#include <thread>

namespace engine
{
//==============================================================================
WaveInputDevice::WaveInputDevice (DeviceManager& d, int first, const juce::String& n)
    : InputDevice ("wave:" + juce::String (first), n), dm (d), firstChannel (first) {}

WaveInputDevice::~WaveInputDevice() { setEnabled (false); }

void WaveInputDevice::setEnabled (bool e)
{
    if (e == enabled)
        return;
    enabled = e;
    if (e)
        enabled = dm.addInputCapture (this);
    else
        dm.removeInputCapture (this);
}

void WaveInputDevice::audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const*, int, int n,
                                                        const juce::AudioIODeviceCallbackContext&)
{
    if (firstChannel >= numIns)
        return;
    const int chans = juce::jmin (2, numIns - firstChannel);
    deliver (ins + firstChannel, chans, n);
}

void WaveInputDevice::deliver (const float* const* channels, int numChannels, int numSamples) noexcept
{
    delivering.fetch_add (1);
    for (auto& slot : sinkTable)
        if (auto* s = slot.load())
            s->pushAudio (channels, numChannels, numSamples);
    delivering.fetch_sub (1);
}

void WaveInputDevice::addSink (LiveInputSink* t)
{
    for (auto& slot : sinkTable)
        if (slot.load() == t)
            return;
    for (auto& slot : sinkTable)
    {
        LiveInputSink* expected = nullptr;
        if (slot.compare_exchange_strong (expected, t))
            return;
    }
}

void WaveInputDevice::removeSink (LiveInputSink* t)
{
    for (auto& slot : sinkTable)
    {
        LiveInputSink* expected = t;
        slot.compare_exchange_strong (expected, nullptr);
    }
    while (delivering.load() != 0)
        std::this_thread::yield();
}

void WaveInputDevices::rescan()
{
    scanned = true;
    auto& dm = engine.getDeviceManager().deviceManager;
    juce::StringArray names;
    if (auto* d = dm.getCurrentAudioDevice())
    {
        auto active = d->getActiveInputChannels();
        auto chanNames = d->getInputChannelNames();
        for (int c = 0; c < chanNames.size(); c += 2)
            if (active[c] || active[c + 1])
                names.add (c + 1 < chanNames.size() ? chanNames[c] + " + " + chanNames[c + 1] : chanNames[c]);
            else
                names.add ({});
    }
    for (int i = 0; i < names.size(); ++i)
    {
        WaveInputDevice* existing = nullptr;
        for (auto& w : devices)
            if (w->getFirstChannel() == i * 2)
                existing = w.get();
        if (names[i].isEmpty())
        {
            if (existing != nullptr)
            {
                existing->setEnabled (false);
                existing->available = false;
            }
            continue;
        }
        if (existing != nullptr)
            existing->available = true;
        else
            devices.push_back (std::make_unique<WaveInputDevice> (engine.getDeviceManager(), i * 2, names[i]));
    }
    for (auto& w : devices)
        if (w->getFirstChannel() / 2 >= names.size())
        {
            w->setEnabled (false);
            w->available = false;
        }
}

std::vector<WaveInputDevice*> WaveInputDevices::getWaveInDevices()
{
    if (! scanned)
        rescan();
    std::vector<WaveInputDevice*> r;
    for (auto& w : devices)
        if (w->available)
            r.push_back (w.get());
    return r;
}

//==============================================================================
/** Writes one audio recording off the audio thread. */
class LiveInputTap::Writer : public juce::Thread
{
public:
    Writer (const juce::File& f, double sampleRate, int channels)
        : juce::Thread ("engine recording writer"), file (f), fifoBuffer (channels, capacity)
    {
        sem_init (&wake, 0, 0);
        file.getParentDirectory().createDirectory();
        juce::WavAudioFormat wav;
        if (auto out = file.createOutputStream())
        {
            auto* raw = out.release();
            writer.reset (wav.createWriterFor (raw, sampleRate, (unsigned int) channels, 24, {}, 0));
            if (writer == nullptr)
                delete raw;
        }
        startThread();
    }

    ~Writer() override
    {
        finish();
        sem_destroy (&wake);
    }

    bool isOpen() const noexcept { return writer != nullptr; }

    /** Audio thread. */
    void push (const float* const* chans, int numChans, int n, juce::int64 editSample) noexcept
    {
        juce::int64 expected = -1;
        firstSample.compare_exchange_strong (expected, editSample);
        int s1, n1, s2, n2;
        fifo.prepareToWrite (n, s1, n1, s2, n2);
        if (n1 + n2 < n)
            droppedSamples.fetch_add (n - (n1 + n2));
        for (int ch = 0; ch < fifoBuffer.getNumChannels(); ++ch)
        {
            const float* src = chans[juce::jmin (ch, numChans - 1)];
            if (n1 > 0) fifoBuffer.copyFrom (ch, s1, src, n1);
            if (n2 > 0) fifoBuffer.copyFrom (ch, s2, src + n1, n2);
        }
        fifo.finishedWrite (n1 + n2);
        // a semaphore wakes the writer: no mutex on the audio thread
        sem_post (&wake);
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            drain();
            timespec until {};
            clock_gettime (CLOCK_REALTIME, &until);
            until.tv_nsec += 20 * 1000 * 1000;
            if (until.tv_nsec >= 1000 * 1000 * 1000)
            {
                until.tv_sec += 1;
                until.tv_nsec -= 1000 * 1000 * 1000;
            }
            while (sem_timedwait (&wake, &until) != 0 && errno == EINTR) {}
            while (sem_trywait (&wake) == 0) {}   // one drain answers every post
        }
        drain();
    }

    /** Message thread: writes what is left and closes the file. */
    void finish()
    {
        signalThreadShouldExit();
        sem_post (&wake);
        stopThread (5000);
        drain();
        if (writer != nullptr && ! writer->flush())
            writeFailed.store (true);
        writer.reset();
    }

    juce::int64 getSamplesWritten() const noexcept { return written; }
    juce::int64 getFirstSample() const noexcept { return firstSample.load(); }
    const juce::File file;
    std::atomic<juce::int64> droppedSamples { 0 };   // the writer fell behind and the fifo was full
    std::atomic<bool> writeFailed { false };         // the file refused samples

private:
    static constexpr int capacity = 1 << 19;   // about ten seconds at 48 kHz
    juce::AbstractFifo fifo { capacity };
    juce::AudioBuffer<float> fifoBuffer;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::atomic<juce::int64> firstSample { -1 };
    juce::int64 written = 0;
    juce::CriticalSection drainLock;   // the writer thread against finish (never the audio thread)
    sem_t wake;

    void drain()
    {
        const juce::ScopedLock sl (drainLock);
        const int ready = fifo.getNumReady();
        if (ready <= 0)
            return;
        int s1, n1, s2, n2;
        fifo.prepareToRead (ready, s1, n1, s2, n2);
        if (writer != nullptr)
        {
            if (n1 > 0 && ! writer->writeFromAudioSampleBuffer (fifoBuffer, s1, n1))
                writeFailed.store (true);
            if (n2 > 0 && ! writer->writeFromAudioSampleBuffer (fifoBuffer, s2, n2))
                writeFailed.store (true);
        }
        written += n1 + n2;
        fifo.finishedRead (n1 + n2);
    }
};

//==============================================================================
LiveInputTap::LiveInputTap (AudioTrack& t, std::atomic<int>& state) : track (t), editRecord (state) {}

LiveInputTap::~LiveInputTap()
{
    for (auto* s : sources)
        s->removeSink (this);
    writerForAudio.store (nullptr);
    writer.reset();
}

void LiveInputTap::setSources (std::vector<InputDevice*> newSources, bool recMidi, bool recAudio)
{
    bool anyWave = false, monitor = false;
    for (auto* s : newSources)
        if (s->getDeviceType() == InputDeviceType::waveDevice)
        {
            anyWave = true;
            const auto mode = s->getMonitorMode();
            monitor = monitor || mode == MonitorMode::on || (mode == MonitorMode::automatic && track.isRecordArmed());
        }
    if (anyWave)
        enableAudio();   // before any wave device can push here
    for (auto* s : sources)
        if (std::find (newSources.begin(), newSources.end(), s) == newSources.end())
            s->removeSink (this);
    for (auto* s : newSources)
        if (std::find (sources.begin(), sources.end(), s) == sources.end())
            s->addSink (this);
    sources = std::move (newSources);
    recordMidi.store (recMidi);
    recordAudio.store (recAudio && anyWave);
    monitorAudio.store (monitor);
}

void LiveInputTap::prepare (double rate, int maxBlock)
{
    sampleRate = rate;
    if (scratch.getNumSamples() < maxBlock)
    {
        // the audio thread may be reading the old buffer only while it is not
        // replaced: prepare runs while the track's previous piece is still live,
        // so the buffer only ever grows before any audio source exists
        if (! acceptsAudio())
            scratch.setSize (2, juce::jmax (maxBlock, 4096));
    }
}

void LiveInputTap::process (const TrackInputBlock& ib) noexcept
{
    const auto& b = ib.block;
    if (b.isRendering)
        return;   // an offline render hears no live input and leaves it queued
    const bool recording = b.isPlaying && editRecord.load (std::memory_order_acquire) == 1;
    if (recording)
    {
        if (! wasRecording)
        {
            pass = 0;
            lastEnd = -1;
        }
        else if (! b.isContiguousWithPreviousBlock && b.startSample < lastEnd)
            ++pass;   // the loop wrapped: a new pass
        lastEnd = b.startSample + b.numSamples;
    }
    wasRecording = recording;

    // MIDI: monitored messages join the track's MIDI at the block start
    const bool armed = track.isRecordArmed();
    drainMidi ([&] (const MidiItem& item)
    {
        const bool audible = item.mode == MonitorMode::on || (item.mode == MonitorMode::automatic && armed);
        if (audible && ib.midi != nullptr)
            ib.midi->add (juce::MidiMessage (item.bytes, item.size), 0);
        if (recording && recordMidi.load (std::memory_order_relaxed))
        {
            int s1, n1, s2, n2;
            recordFifo.prepareToWrite (1, s1, n1, s2, n2);
            if (n1 + n2 > 0)
            {
                auto& e = recordRing[(size_t) (n1 > 0 ? s1 : s2)];
                e.sample = b.startSample;
                e.pass = pass;
                std::memcpy (e.bytes, item.bytes, 3);
                if (item.size < 3) e.bytes[2] = 0;
                recordFifo.finishedWrite (1);
            }
        }
    });

    // audio: up to one block from the input, the backlog beyond a few blocks dropped
    if (const int take = readAudio (scratch, b.numSamples); take > 0)
    {
        if (monitorAudio.load (std::memory_order_relaxed) && ib.audio != nullptr)
            for (int ch = 0; ch < 2; ++ch)
                ib.audio->addFrom (ch, ib.startInBuffer, scratch, ch, 0, take);
        if (recording)
            if (auto* wr = writerForAudio.load (std::memory_order_acquire))
            {
                const float* ptrs[2] = { scratch.getReadPointer (0), scratch.getReadPointer (1) };
                wr->push (ptrs, 2, take, b.startSample);
            }
    }
}

void LiveInputTap::drainRecorded()
{
    const int ready = recordFifo.getNumReady();
    int s1, n1, s2, n2;
    recordFifo.prepareToRead (ready, s1, n1, s2, n2);
    for (int i = 0; i < n1; ++i) recorded.push_back (recordRing[(size_t) (s1 + i)]);
    for (int i = 0; i < n2; ++i) recorded.push_back (recordRing[(size_t) (s2 + i)]);
    recordFifo.finishedRead (n1 + n2);
}

bool LiveInputTap::beginRecording (const juce::File& folder, double startSeconds, bool loop, TimeRange range)
{
    drainRecorded();
    recorded.clear();
    recordStart = startSeconds;
    loopRecording = loop;
    loopRange = range;
    writerForAudio.store (nullptr);
    writer.reset();
    problems.clear();
    if (recordAudio.load())
    {
        auto safeName = juce::File::createLegalFileName (track.getName().isEmpty() ? juce::String ("track") : track.getName())
                            .replaceCharacter (' ', '_');
        auto f = folder.getNonexistentChildFile (safeName + "_" + juce::Time::getCurrentTime().formatted ("%Y%m%d_%H%M%S"), ".wav", false);
        writer = std::make_unique<Writer> (f, sampleRate, 2);
        if (writer->isOpen())
            writerForAudio.store (writer.get());
        else
        {
            problems.add ("cannot write the recording of " + track.getName() + " to " + f.getFullPathName());
            writer.reset();
            f.deleteFile();
        }
    }
    return problems.isEmpty();
}

std::vector<Clip*> LiveInputTap::endRecording (bool discard, double endSeconds, bool mergePasses)
{
    std::vector<Clip*> made;
    writerForAudio.store (nullptr);
    drainRecorded();
    auto& tempo = track.edit.tempoSequence;

    // MIDI: pair note-ons and note-offs pass by pass
    if (! discard && ! recorded.empty())
    {
        TimeRange clipRange = loopRecording ? loopRange : TimeRange { recordStart, juce::jmax (endSeconds, recordStart + 0.001) };
        const double clipBeat = tempo.toBeats (clipRange.start);
        std::map<int, std::vector<MidiList::Note>> passes;
        std::map<int, std::pair<int, double>> open;   // (pass, channel * 128 + note) -> velocity, start time
        int lastPass = 0;
        auto closeAt = [&] (int p, int key, double t)
        {
            auto it = open.find (p * 4096 + key);
            if (it == open.end())
                return;
            const double s = it->second.second;
            MidiList::Note n;
            n.noteNumber = key % 128;
            n.startBeat = tempo.toBeats (s) - clipBeat;
            n.lengthInBeats = juce::jmax (0.0, tempo.toBeats (t) - tempo.toBeats (s));
            n.velocity = it->second.first;
            passes[p].push_back (n);
            open.erase (it);
        };
        for (auto& e : recorded)
        {
            lastPass = juce::jmax (lastPass, e.pass);
            passes[e.pass];
            juce::MidiMessage m (e.bytes[0], e.bytes[1], e.bytes[2]);
            const double t = (double) e.sample / sampleRate;
            const int key = (m.getChannel() - 1) * 128 + m.getNoteNumber();
            if (m.isNoteOn())
            {
                closeAt (e.pass, key, t);
                open[e.pass * 4096 + key] = { m.getVelocity(), t };
            }
            else if (m.isNoteOff())
                closeAt (e.pass, key, t);
        }
        // notes still held end with their pass (the loop end) or at the stop
        std::vector<std::pair<int, int>> held;
        for (auto& [k, v] : open)
            held.push_back ({ k / 4096, k % 4096 });
        for (auto& [p, key] : held)
            closeAt (p, key, loopRecording && p < lastPass ? loopRange.end : (loopRecording ? juce::jmin (endSeconds, loopRange.end) : endSeconds));

        bool any = false;
        for (auto& [p, notes] : passes)
            any = any || ! notes.empty();
        if (any)
            if (auto* clip = track.insertMIDIClip ("Recorded", clipRange))
            {
                if (mergePasses || passes.size() <= 1)
                {
                    std::vector<MidiList::Note> all;
                    for (auto& [p, notes] : passes)
                        all.insert (all.end(), notes.begin(), notes.end());
                    clip->getSequence().setNotes (std::move (all));
                }
                else
                {
                    std::vector<std::vector<MidiList::Note>> takes;
                    for (int p = 0; p <= lastPass; ++p)
                        takes.push_back (passes.count (p) > 0 ? passes[p] : std::vector<MidiList::Note>());
                    clip->setTakes (std::move (takes));
                }
                made.push_back (clip);
            }
    }
    recorded.clear();

    // audio: the written file becomes a wave clip where its first sample was recorded
    if (writer != nullptr)
    {
        writer->finish();
        const auto len = writer->getSamplesWritten();
        const auto first = writer->getFirstSample();
        const auto file = writer->file;
        const auto dropped = writer->droppedSamples.load();
        const bool failed = writer->writeFailed.load();
        writer.reset();
        if (! discard && failed)
            problems.add ("writing the recording of " + track.getName() + " to " + file.getFullPathName() + " failed");
        if (! discard && dropped > 0)
            problems.add ("the recording of " + track.getName() + " overflowed: "
                          + juce::String (dropped) + " samples could not be written in time and are missing");
        if (discard || len <= 0 || first < 0)
            file.deleteFile();
        else
        {
            const double start = (double) first / sampleRate;
            if (auto* w = insertWaveClip (track, file.getFileNameWithoutExtension(), file,
                                          { { start, start + (double) len / sampleRate }, 0.0 }))
                made.push_back (w);
        }
    }
    return made;
}

//==============================================================================
bool InputDeviceInstance::setTarget (int trackID, bool moveToTrack, juce::UndoManager*, int)
{
    bool found = false;
    for (auto* t : edit.getTracks())
        found = found || t->itemID == trackID;
    if (! found)
        return false;
    if (moveToTrack)
    {
        targets.clear();
        recording.erase (std::remove_if (recording.begin(), recording.end(), [&] (int id) { return id != trackID; }),
                         recording.end());
    }
    if (std::find (targets.begin(), targets.end(), trackID) == targets.end())
        targets.push_back (trackID);
    edit.getLive().inputs.updateRouting();
    return true;
}

bool InputDeviceInstance::removeTarget (int trackID, juce::UndoManager*)
{
    auto it = std::find (targets.begin(), targets.end(), trackID);
    if (it == targets.end())
        return false;
    targets.erase (it);
    recording.erase (std::remove (recording.begin(), recording.end(), trackID), recording.end());
    edit.getLive().inputs.updateRouting();
    return true;
}

void InputDeviceInstance::setRecordingEnabled (int trackID, bool e)
{
    recording.erase (std::remove (recording.begin(), recording.end(), trackID), recording.end());
    if (e && std::find (targets.begin(), targets.end(), trackID) != targets.end())
        recording.push_back (trackID);
    edit.getLive().inputs.updateRouting();
}

bool InputDeviceInstance::isRecordingEnabled (int trackID) const
{
    return std::find (recording.begin(), recording.end(), trackID) != recording.end();
}

//==============================================================================
EditInputDevices::~EditInputDevices() = default;

std::vector<InputDeviceInstance*> EditInputDevices::getAllInputDevices()
{
    auto& live = edit.engine.getLive();
    std::vector<InputDevice*> devices;
    for (auto* d : live.midi.getMidiInDevices())
        devices.push_back (d);
    for (auto* d : live.waves.getWaveInDevices())
        devices.push_back (d);
    std::vector<InputDeviceInstance*> r;
    for (auto* d : devices)
        r.push_back (getInstanceFor (*d));
    return r;
}

InputDeviceInstance* EditInputDevices::getInstanceFor (InputDevice& d)
{
    for (auto& i : instances)
        if (&i->owner == &d)
            return i.get();
    instances.push_back (std::make_unique<InputDeviceInstance> (edit, d));
    return instances.back().get();
}

void EditInputDevices::updateRouting()
{
    for (auto* t : edit.getTracks())
    {
        std::vector<InputDevice*> sources;
        bool recMidi = false, recAudio = false;
        for (auto& i : instances)
            if (std::find (i->targets.begin(), i->targets.end(), t->itemID) != i->targets.end() && i->owner.isAvailable())
            {
                sources.push_back (&i->owner);
                if (i->isRecordingEnabled (t->itemID))
                {
                    const bool wave = i->owner.getDeviceType() == InputDeviceType::waveDevice;
                    recAudio = recAudio || wave;
                    recMidi = recMidi || ! wave;
                }
            }
        if (! sources.empty())
            getTrackFeed (*t).getTap().setSources (std::move (sources), recMidi, recAudio);
        else if (auto* f = findTrackFeed (*t))
            if (auto* tap = f->findTap())
                tap->setSources ({}, false, false);
    }
}

bool EditInputDevices::record (bool allowRecordingIfNoInputsArmed)
{
    if (isRecording())
        return true;
    updateRouting();
    recordingTracks.clear();
    for (auto* t : edit.getTracks())
        if (auto* f = findTrackFeed (*t))
            if (auto* tap = f->findTap())
                if (tap->isRecordingMidi() || tap->isRecordingAudio())
                    recordingTracks.push_back (t);
    if (recordingTracks.empty() && ! allowRecordingIfNoInputsArmed)
        return false;

    auto& transport = edit.getTransport();
    const auto loop = transport.getLoopRange();
    const bool loopRecording = transport.isLooping() && loop.end > loop.start;
    const auto folder = edit.engine.getEngineBehaviour().getDefaultFolderForAudioRecordings();
    edit.flushPlan();
    problems.clear();
    for (auto* t : recordingTracks)
        if (! getTrackFeed (*t).getTap().beginRecording (folder, transport.getPosition(), loopRecording, loop))
            problems.addArray (getTrackFeed (*t).getTap().getRecordingProblems());
    if (! problems.isEmpty())
    {
        // a recording that cannot be written does not start
        for (auto* t : recordingTracks)
            getTrackFeed (*t).getTap().endRecording (true, transport.getPosition(), true);
        recordingTracks.clear();
        return false;
    }
    recordState.store (1);
    // the click's "only while recording" follows the recording, and a start
    // from rest counts in first (the transport holds still meanwhile)
    edit.getClick().setRecording (true);
    if (! transport.isPlaying())
        edit.getClick().requestCountIn (edit.getTempoSequence(), edit.getPlayback().getSampleRate(), transport.getPosition());
    transport.play();
    return true;
}

std::vector<Clip*> EditInputDevices::stopRecording (bool discard)
{
    std::vector<Clip*> made;
    if (! isRecording())
        return made;
    const double end = edit.getTransport().getPosition();
    problems.clear();
    recordState.store (0);
    edit.getClick().setRecording (false);
    // a device callback that saw the recording state finishes before the material is read
    edit.engine.getDeviceManager().waitForCallbacks();
    for (auto* t : recordingTracks)
    {
        bool merge = true;
        for (auto& i : instances)
            if (auto* m = dynamic_cast<MidiInputDevice*> (&i->owner))
                if (i->isRecordingEnabled (t->itemID))
                    merge = merge && m->isMergingRecordings();
        auto& tap = getTrackFeed (*t).getTap();
        for (auto* c : tap.endRecording (discard, end, merge))
            made.push_back (c);
        problems.addArray (tap.getRecordingProblems());
    }
    recordingTracks.clear();
    return made;
}

std::vector<InputDeviceInstance*> getAllInputDevices (Edit& e) { return e.getLive().inputs.getAllInputDevices(); }

//==============================================================================
std::vector<InputDeviceInstance*> Edit::getAllInputDevices() { return getLive().inputs.getAllInputDevices(); }

bool TransportControl::record (bool, bool allowRecordingIfNoInputsArmed)
{
    return edit.getLive().inputs.record (allowRecordingIfNoInputsArmed);
}

bool TransportControl::isRecording() const noexcept
{
    return edit.hasLive() && edit.live->inputs.isRecording();
}

void finishRecordingsOnStop (Edit& e, bool discard)
{
    if (e.hasLive())
        e.getLive().inputs.stopRecording (discard);
}

} // namespace engine
