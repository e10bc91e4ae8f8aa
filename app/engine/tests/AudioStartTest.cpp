// The start-up audio device: the snapshot mode's null device and the
// recording rig's own device, never the machine's sound card.
#include "BridgeTestUtil.h"

#include <engine/plugins/AudioStart.h>
#include <engine/plugins/EngineSetup.h>
#include <engine/plugins/RigAudioDevice.h>

using namespace bridgetest;

namespace
{
using AudioStartTest = TempHome;
}

// Opens the start-up audio twice, each time on a new engine so that no device choice carries over
// from the first case to the second.
TEST_F (AudioStartTest, TheNullDeviceOpensNoCardAndTheRigOpensItsOwn)
{
    {
        auto eng = veskdaw::createVeskdawEngine();
        veskdaw::AudioStart::Options o;
        o.nullDevice = true;
        o.bufferSize = 256;
        const auto r = veskdaw::AudioStart::open (eng->getDeviceManager(), o);
        // The null device counts as not open, yet a positive rate and block size must still be
        // reported.
        EXPECT_FALSE (r.open);
        EXPECT_TRUE (eng->getDeviceManager().isUsingNullDevice());
        EXPECT_TRUE (r.healedTo.isEmpty());
        EXPECT_GT (r.rate, 0.0);
        EXPECT_GT (r.block, 0);
        EXPECT_EQ (r.probeLine(), "[audioprobe] {\"open\":false,\"output\":\"\"}");
    }
    {
        auto eng = veskdaw::createVeskdawEngine();
        veskdaw::AudioStart::Options o;
        // Both flags are set on purpose: the rig device has to win over the null device.
        o.nullDevice = true;
        o.rigDevice = true;
        const auto r = veskdaw::AudioStart::open (eng->getDeviceManager(), o);
        // Fatal, with the reason printed, because the checks below mean little if the rig did not
        // open.
        ASSERT_TRUE (r.rigError.isEmpty()) << r.rigError;
        EXPECT_TRUE (r.open);
        EXPECT_EQ (r.outputName, veskdaw::RigAudioDeviceType::deviceName);
        EXPECT_EQ (r.rate, veskdaw::RigAudioDeviceType::rate);
        EXPECT_EQ (r.block, veskdaw::RigAudioDeviceType::block);
        EXPECT_EQ (r.probeLine(), "[audioprobe] {\"open\":true,\"output\":\"Rig Device\"}");
    }
}
