#pragma once
// The microphone button beside the prompt box and voice mode behind it. A
// click starts a recorder into the exchange folder's voice_take.raw; the
// 24 Hz detector cuts utterances into slices; each slice becomes a request
// to the local speech server (tools/voice_dictate.py --serve), whose answers
// come back as partial and final words through the five callbacks. Nothing
// is sent to the producer by voice. Message thread, except the workers that
// wait for answers (they touch only the exchange files).

#include "conversation/VoiceDetector.h"
#include "conversation/VoiceExchange.h"
#include "song/Subprocess.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace veskdaw
{

class VoiceMicButton : public juce::Button, private juce::Timer, private VoiceDetector::Sink
{
public:
    // recorder: none = the system recorder (parec / arecord), or the fake one
    // when VESKDAW_VOICE_FAKEREC is set.
    explicit VoiceMicButton (std::unique_ptr<VoiceRecorder> recorder = {});
    ~VoiceMicButton() override;

    std::function<void (const juce::String&)> onPartial;
    std::function<void (int gen)> onFinalStart;
    std::function<void (int gen, const juce::String&)> onFinal;
    std::function<void (const juce::String&)> onStatus;
    std::function<void()> onStateChange;

    // The payload root; the exchange folder is VESKDAW_IPC or root/agent/ipc
    // unless given.
    void setRoot (const juce::File& root, const juce::File& exchange = {});
    // Free dictation (the whole language model) instead of the producer's
    // phrase list; the speech server started next listens that way.
    void setFreeDictation (bool on) noexcept { freeDictation = on; }
    bool isFreeDictation() const noexcept { return freeDictation; }
    // The speech server's command line.
    juce::StringArray serverArgv() const;
    // Starts the speech server early when voice was used before.
    void prewarm();

    bool isActive() const noexcept { return active; }
    int getState() const noexcept { return detector.state; }
    int getPendingJobs() const noexcept { return jobs.pendingJobs; }
    const juce::File& getIpcDir() const noexcept { return ipcDir; }
    const juce::File& getTakeFile() const noexcept { return takeFile; }
    juce::String getRecorderLabel() const { return recorder->label(); }
    VoiceDetector& getDetector() noexcept { return detector; }

    void enterOrExit (bool on);
    void hardCancel (bool announce);
    // Starts the speech server unless it runs; true when it started now.
    bool ensureServer();
    // One detector tick (the timer calls it; tests too).
    void tickNow() { timerCallback(); }

    static constexpr const char* idleTooltip =
        "voice mode (/voice) - click, then just talk: your words land in the prompt as you speak; Send stays yours (local speech-to-text, no cloud)";

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    void clicked() override;
    void timerCallback() override;
    // What the detector decides.
    void sendSlice (juce::int64 from, juce::int64 to, bool final) override;
    void stateChanged() override { changed(); }
    void say (const juce::String& line) override;
    void endVoice() override { endNow(); }
    void endNow();   // the hard-cancel steps without message
    void stopRecorder();
    void changed();

    struct Shared
    {
        std::atomic<bool> abandon { false };
    };

    std::unique_ptr<VoiceRecorder> recorder;
    VoiceDetector detector;
    VoiceJobs jobs;
    Subprocess server;
    juce::File root, ipcDir, takeFile;
    bool freeDictation = false;
    bool active = false;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    // made at the first job: idle pool threads wake twice a second each
    std::unique_ptr<juce::ThreadPool> workers;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VoiceMicButton)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceMicButton)
};

} // namespace veskdaw
