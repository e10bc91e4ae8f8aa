// 16 tracks recording one audio input each for 60 s on the fake device.
// Paced (default): blocks are fed at the device's real rate, as a sound card
// would. --fast: blocks are fed as fast as the render runs, which shows the
// writers' head room. Reports per run: blocks fed, samples lost over all
// takes (as blocks), the recording problems the engine reported, and the
// writer lag: how long the stop (which drains and closes every writer) took
// after the last block.
#include "engine/tests/LiveTestUtil.h"

#include "engine/live/EditLive.h"
#include "engine/model/WaveClip.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace engine;
using namespace engine::livetest;

int main (int argc, char** argv)
{
    const bool fast = argc > 1 && juce::String (argv[1]) == "--fast";
    const int tracks = 16, block = blockSize;
    const double seconds = 60.0;
    juce::ScopedJuceInitialiser_GUI gui;
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vesk-bench-rec", "");
    dir.createDirectory();
    {
        LiveFixture fx (dir);
        auto* device = openFakeRecordingDevice (fx.engine.getDeviceManager());
        if (device == nullptr)
        {
            std::printf ("fake device did not open\n");
            return 1;
        }
        auto edit = fx.newEdit (tracks);
        for (auto* inst : edit->getAllInputDevices())
            if (inst->getInputDevice().getDeviceType() == InputDeviceType::waveDevice)
            {
                inst->getInputDevice().setEnabled (true);
                inst->getInputDevice().setMonitorMode (MonitorMode::off);
                for (auto* t : edit->getTracks())
                    if (inst->setTarget (t->itemID, false))
                        inst->setRecordingEnabled (t->itemID, true);
            }
        edit->getTransport().setPosition (0.0);
        if (! edit->getTransport().record (false, false))
        {
            std::printf ("record did not start\n");
            return 1;
        }
        const auto total = (juce::int64) (seconds * rate);
        const int blocks = (int) ((total + block - 1) / block);
        const auto t0 = std::chrono::steady_clock::now();
        double worstBlockMs = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            if (! fast)
                std::this_thread::sleep_until (t0 + std::chrono::microseconds ((juce::int64) (b * block * 1.0e6 / rate)));
            const auto s = std::chrono::steady_clock::now();
            device->pump (block);
            LiveFixture::run (*edit, block, block);
            worstBlockMs = std::max (worstBlockMs, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - s).count());
        }
        const auto fedAt = std::chrono::steady_clock::now();
        edit->getTransport().stop();
        const double lagMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - fedAt).count();
        const double feedS = std::chrono::duration<double> (fedAt - t0).count();

        juce::int64 lost = 0;
        int takes = 0;
        juce::WavAudioFormat wav;
        for (auto* t : edit->getTracks())
            for (auto& c : t->getClips())
                if (auto* w = dynamic_cast<WaveClip*> (c))
                {
                    std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (w->getSourceFile().createInputStream().release(), true));
                    ++takes;
                    lost += (juce::int64) blocks * block - (r != nullptr ? r->lengthInSamples : 0);
                }
        const auto problems = edit->getLive().inputs.getRecordingProblems();
        std::printf ("[recbench] mode=%s tracks=%d takes=%d seconds=%.0f blocks=%d feed=%.2fs worstBlock=%.3fms "
                     "lostSamples=%lld droppedBlocks=%.1f writerLag=%.1fms problems=%d%s%s\n",
                     fast ? "fast" : "paced", tracks, takes, seconds, blocks, feedS, worstBlockMs, (long long) lost,
                     (double) lost / block, lagMs, problems.size(), problems.isEmpty() ? "" : " first: ",
                     problems.isEmpty() ? "" : problems[0].toRawUTF8());
    }
    dir.deleteRecursively();
    return 0;
}
