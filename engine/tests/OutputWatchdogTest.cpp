/*
 * Exercises recovery from a lost audio output against fake devices, so no sound hardware is
 * needed. The tests kill device names so that they no longer open, close the current device, then
 * call healIfDead, which returns the name it reopened, or an empty string if the output was alive
 * or nothing opened. The candidate order it works through is checked on its own first, and the
 * last test carries the recovery up to an engine playing an edit.
 */
#include "LiveTestUtil.h"

#include "engine/playback/OutputWatchdog.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

using namespace engine;
using namespace engine::livetest;

namespace
{
/** A device manager that knows only the fake device type. */
class FakeDeviceManager : public juce::AudioDeviceManager
{
public:
    explicit FakeDeviceManager (juce::StringArray names) : fakeNames (names) {}
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        // The manager's array takes ownership; fake is only a borrowed pointer, null until the
        // manager first asks for its types, so tests use it after initialise.
        auto t = std::make_unique<FakeAudioDeviceType> (fakeNames);
        fake = t.get();
        types.add (t.release());
    }
    juce::StringArray fakeNames;
    FakeAudioDeviceType* fake = nullptr;
};

struct WatchdogTest : public ::testing::Test
{
    // Being a fixture member, this outlives the device managers and engines local to each test
    // body, which need JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST (OutputWatchdogCandidates, OrderPreferenceThenPipewireThenDefaultThenTheRestWithoutRepeats)
{
    struct Case { juce::StringArray available; juce::String lastGood; juce::StringArray expected; };
    // The last good name leads even when it is not listed, as "gone" shows, and an empty one adds
    // no entry. Matching ignores case and accepts part of a name, so "sysdefault" joins the
    // default group ahead of "hw:USB". "X" appears once though it is both preferred and available.
    const Case cases[] = {
        { { "hw:USB", "PipeWire Sound Server", "default", "sysdefault" }, "gone",
          { "gone", "PipeWire Sound Server", "default", "sysdefault", "hw:USB" } },
        { { "A", "B" }, "", { "A", "B" } },
        { { "Default Out", "pipewire", "X" }, "X", { "X", "pipewire", "Default Out" } },
        { {}, "", {} },
    };
    for (auto& c : cases)
        EXPECT_EQ (OutputWatchdog::candidates (c.available, c.lastGood), c.expected) << c.lastGood;
}

TEST_F (WatchdogTest, ADeadOutputIsReopenedOnTheFirstCandidateThatOpens)
{
    FakeDeviceManager dm ({ "hw:USB Out", "Speakers", "pipewire", "default" });
    ASSERT_TRUE (dm.initialise (0, 2, nullptr, false, "hw:USB Out").isEmpty());
    ASSERT_NE (dm.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (OutputWatchdog::isOutputAlive (dm));
    EXPECT_EQ (OutputWatchdog::healIfDead (dm, "hw:USB Out"), "");   // alive: left alone
    EXPECT_EQ (dm.getCurrentAudioDevice()->getName(), "hw:USB Out");

    // the USB interface is unplugged: the device is gone and cannot be reopened
    dm.fake->kill ("hw:USB Out");
    // With the preferred device and pipewire both dead, "default" is next in candidate order,
    // although "Speakers" comes earlier in the device list.
    dm.fake->kill ("pipewire");
    dm.closeAudioDevice();
    EXPECT_FALSE (OutputWatchdog::isOutputAlive (dm));
    const int scansBefore = dm.fake->scans;
    EXPECT_EQ (OutputWatchdog::healIfDead (dm, "hw:USB Out"), "default");
    // Healing must scan again, as a list made before the unplugging would be stale.
    EXPECT_GT (dm.fake->scans, scansBefore);
    ASSERT_NE (dm.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (dm.getCurrentAudioDevice()->getName(), "default");
    EXPECT_TRUE (OutputWatchdog::isOutputAlive (dm));

    // nothing opens: nothing is reported and the next call tries again
    for (auto& n : dm.fakeNames)
        dm.fake->kill (n);
    dm.closeAudioDevice();
    EXPECT_EQ (OutputWatchdog::healIfDead (dm, ""), "");
    EXPECT_FALSE (OutputWatchdog::isOutputAlive (dm));
}

TEST_F (WatchdogTest, AnEngineOnItsNullDeviceMovesToTheReopenedOutput)
{
    Engine engine ("watchdog", std::make_unique<FixedBehaviour>());
    auto& devices = engine.getDeviceManager();
    devices.initialise (false);
    ASSERT_TRUE (devices.isUsingNullDevice());

    auto& adm = devices.deviceManager;
    auto type = std::make_unique<FakeAudioDeviceType> (juce::StringArray { "Speakers" });
    auto* fake = type.get();
    adm.addAudioDeviceType (std::move (type));
    adm.setCurrentAudioDeviceType ("Fake", true);
    // Closed again so that healing starts with no open device, whatever selecting the type did.
    adm.closeAudioDevice();

    EXPECT_EQ (OutputWatchdog::healIfDead (devices, ""), "Speakers");
    EXPECT_FALSE (devices.isUsingNullDevice());
    ASSERT_NE (fake->last, nullptr);

    // the engine renders on it now: a playing edit moves as the device is pumped
    {
        Edit edit (engine);
        edit.getTransport().ensureContextAllocated();
        edit.getTransport().play();
        // The test itself drives the device callbacks, so the position is exactly four blocks,
        // independent of the clock.
        for (int i = 0; i < 4; ++i)
            fake->last->pump (blockSize);
        EXPECT_NEAR (edit.getTransport().getPosition(), 4.0 * blockSize / rate, 1.0e-9);
    }
    // The edit's scope has ended by now, so its playback is gone before the devices close.
    devices.closeDevices();
}
