// The run-time Faust compile: where sources are found, the factory cache, the
// failure cache and the life of factories replaced while instances run.

#include "FaustTestUtil.h"

#include "dsp/FaustZoneUI.h"

#include <memory>
#include <thread>
#include <vector>

using namespace fausttest;
using veskdaw::createJitFaustDsp;
using veskdaw::jitDspPath;
namespace faustjit = veskdaw::faustjit;

namespace
{
// Runs one sample of a fresh instance with silent inputs and returns output 0.
float firstSample(::dsp& d)
{
    // The fixed rate matters where a source depends on it: T(0.001) gives 44.1 only at 44100 Hz.
    // Calling init again also starts an instance afresh, so the same one can be measured twice.
    d.init(44100);
    // There are two channels each way, so only a DSP with at most two inputs and two outputs may
    // be passed in; compute would index past these pointer arrays otherwise.
    float in[2][4] = {}, out[2][4] = {};
    float* ins[2] = { in[0], in[1] };
    float* outs[2] = { out[0], out[1] };
    d.compute(4, ins, outs);
    // Four samples are computed and the last is returned. For a constant process each index holds
    // the same value.
    return out[0][3];
}

// GoogleTest builds a new fixture for each test, so each test compiles from its own TempPayload
// and sees no sources written by another. The compile count is read through a free function
// instead, so the tests compare it with a value taken beforehand.
struct Compiler : public ::testing::Test
{
    TempPayload payload;
};
} // namespace

TEST_F(Compiler, CompilesAPayloadSourceOnceAndMakesSeparateInstances)
{
    const auto name = uniqueName("const_tone");
    payload.write(name, "process = 0.25, 0.5;");
    EXPECT_EQ(jitDspPath(name), payload.instruments().getChildFile(name + ".dsp").getFullPathName().toStdString());

    const int before = faustjit::compileCount();
    std::string error;
    std::unique_ptr<::dsp> a(createJitFaustDsp(name, error));
    ASSERT_NE(a, nullptr) << error;
    std::unique_ptr<::dsp> b(createJitFaustDsp(name, error));
    ASSERT_NE(b, nullptr) << error;
    // Two requests for one unchanged source raise the count by one, so the second instance came
    // from the cached factory.
    EXPECT_EQ(faustjit::compileCount(), before + 1);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->getNumOutputs(), 2);
    EXPECT_FLOAT_EQ(firstSample(*a), 0.25f);
}

// Four threads ask for a name that has not been compiled yet, so they can all miss the cache
// together. The first must compile while the others wait for its result.
TEST_F(Compiler, ConcurrentRequestsForANewNameShareOneCompile)
{
    const auto name = uniqueName("shared");
    payload.write(name, "process = 0.5;");
    const int before = faustjit::compileCount();
    std::unique_ptr<::dsp> made[4];
    std::vector<std::thread> threads;
    // Each thread writes only its own slot of the array and holds its own copy of the name, so the
    // test needs no lock.
    for (auto& m : made)
        threads.emplace_back([&m, name] {
            std::string error;
            m.reset(createJitFaustDsp(name, error));
        });
    // The joins must come before the count and the slots are read, as they make the threads'
    // writes visible here.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(faustjit::compileCount(), before + 1);
    for (auto& m : made)
    {
        ASSERT_NE(m, nullptr);
        EXPECT_FLOAT_EQ(firstSample(*m), 0.5f);
    }
}

TEST_F(Compiler, ThePayloadsOwnLibraryFolderResolves)
{
    // The library is copied beside the payload's sources so that the import is resolved from the
    // payload's own instruments folder.
    juce::File(VESK_SOURCE_INSTRUMENTS).getChildFile("lib").copyDirectoryTo(payload.instruments().getChildFile("lib"));
    const auto name = uniqueName("uses_vesk_lib");
    payload.write(name, "import(\"vesk.lib\");\nprocess = T(0.001) <: _, _;");
    std::string error;
    std::unique_ptr<::dsp> d(createJitFaustDsp(name, error));
    ASSERT_NE(d, nullptr) << error;
    EXPECT_FLOAT_EQ(firstSample(*d), 44.1f);   // 0.001 s at 44.1 kHz
}

TEST_F(Compiler, ABrokenSourceIsCompiledOnceUntilItsFileChanges)
{
    const auto name = uniqueName("broken");
    payload.write(name, "process = this is not faust;");
    const int before = faustjit::compileCount();

    std::string e1, e2;
    // One capture spans both requests, so a second report for the same failure would show up in
    // the log.
    testing::internal::CaptureStderr();
    EXPECT_EQ(createJitFaustDsp(name, e1), nullptr);
    EXPECT_EQ(createJitFaustDsp(name, e2), nullptr);
    const auto log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(faustjit::compileCount(), before + 1);
    EXPECT_FALSE(e1.empty());
    // The cached failure hands back the same message, so a later caller still learns the reason
    // without a compile.
    EXPECT_EQ(e1, e2);
    const auto line = "[fxdbg] JIT " + name + " FAILED: ";
    // Position 0 means that the log starts with the report; the search from position 1 then finds
    // any repeat.
    EXPECT_EQ(log.find(line), 0u) << log;
    EXPECT_EQ(log.find(line, 1), std::string::npos) << "reported once per compile";

    // Repaired: compiled again at the next request.
    payload.write(name, "process = 0.125;");
    std::string e3;
    std::unique_ptr<::dsp> d(createJitFaustDsp(name, e3));
    ASSERT_NE(d, nullptr) << e3;
    EXPECT_EQ(faustjit::compileCount(), before + 2);
    EXPECT_FLOAT_EQ(firstSample(*d), 0.125f);
}

TEST_F(Compiler, TheBuildLinesFollowTheRunsOption)
{
    const auto name = uniqueName("quiet");
    payload.write(name, "process = 0.5;");
    const auto line = "[fxdbg] JIT " + name + " (interpreter, ";
    // The source stays the same for all three rounds, so the line has to follow the switch at each
    // request. Ending on false leaves the lines off for the tests that follow.
    for (bool on : { false, true, false })
    {
        faustjit::setBuildLines(on);
        std::string error;
        testing::internal::CaptureStderr();
        std::unique_ptr<::dsp> d(createJitFaustDsp(name, error));
        const auto log = testing::internal::GetCapturedStderr();
        ASSERT_NE(d, nullptr) << error;
        EXPECT_EQ(log.find(line) != std::string::npos, on) << log;
    }
}

TEST_F(Compiler, InstancesOfAReplacedFactoryKeepRunning)
{
    const auto name = uniqueName("edited");
    payload.write(name, "process = 0.25;");
    std::string error;
    std::unique_ptr<::dsp> old(createJitFaustDsp(name, error));
    ASSERT_NE(old, nullptr) << error;
    EXPECT_FLOAT_EQ(firstSample(*old), 0.25f);

    payload.write(name, "process = 0.75;");   // edited: the next request recompiles
    const int before = faustjit::compileCount();
    std::unique_ptr<::dsp> fresh(createJitFaustDsp(name, error));
    ASSERT_NE(fresh, nullptr) << error;
    EXPECT_EQ(faustjit::compileCount(), before + 1);
    EXPECT_FLOAT_EQ(firstSample(*fresh), 0.75f);

    // The instance of the replaced factory is still alive and still its own DSP.
    EXPECT_FLOAT_EQ(firstSample(*old), 0.25f);
    // This destroys the last instance made from the replaced factory. The newer instance must
    // still run, so letting go of the old factory may not touch its successor.
    old.reset();
    EXPECT_FLOAT_EQ(firstSample(*fresh), 0.75f);
}

TEST_F(Compiler, MissingSourcesAndNamesThatAreNoPlainFileName)
{
    std::string error;
    EXPECT_EQ(createJitFaustDsp("nothing_here", error), nullptr);
    EXPECT_EQ(error, "no instruments/nothing_here.dsp found for JIT");

    // A source outside the instruments folder is never reached through the name.
    payload.root.getChildFile("outside.dsp").replaceWithText("process = 1;");
    // The first name climbs straight out of the folder; the second enters lib and then climbs two
    // levels, so looking only at the start of a name would miss it. The others are empty, hidden
    // or contain a backslash.
    for (auto bad : { "../outside", "lib/../../outside", "", ".hidden", "a\\b" })
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ(jitDspPath(bad), "");
        EXPECT_EQ(createJitFaustDsp(bad, error), nullptr);
    }
}

TEST_F(Compiler, HostsRefuseADspWithMoreChannelsThanTheyRun)
{
    const auto name = uniqueName("three_out");
    payload.write(name, "process = 1, 2, 3;");
    auto unit = veskdaw::buildFaustDspUnit(name, 44100.0);
    // The source itself is valid Faust; the unit is still returned, but without a DSP and with the
    // channel count in its error text.
    EXPECT_FALSE(unit->hasDsp());
    EXPECT_NE(unit->error.find("3 outputs"), std::string::npos) << unit->error;
}
