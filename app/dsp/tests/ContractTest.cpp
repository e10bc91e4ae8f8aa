// What every built DSP class must do, run over every built name: adding a
// .dsp file for another built-in name adds it to these tests.
#include "DspHarness.h"
#include "Interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>

using namespace veskdaw;
using namespace veskdaw::dsptest;

namespace {

// Anything that is not an effect name counts as a voice, including test_sine, so tests that rely
// on a gate have to exclude that name themselves.
bool isVoice(const std::string& name) { return !isFaustEffectName(name); }

// Gate up at 64, down at 6000, up at 8000, an 8-sample retrigger gap at 11000, down at 13000.
Rendered playPattern(Harness& h, int n = 16384, int block = 512)
{
    // Renders in segments that end exactly at each event, then sets the gate, so a gate change
    // lands on the same sample whatever the block size. The segments are joined into one signal of
    // n samples per channel.
    Rendered all;
    const std::pair<int, float> events[] = { { 64, 1.0f }, { 6000, 0.0f }, { 8000, 1.0f }, { 11000, 0.0f }, { 11008, 1.0f }, { 13000, 0.0f } };
    int pos = 0;
    auto run = [&](int upto) {
        auto part = h.render(upto - pos, block);
        all.left.insert(all.left.end(), part.left.begin(), part.left.end());
        all.right.insert(all.right.end(), part.right.begin(), part.right.end());
        pos = upto;
    };
    for (const auto& [at, v] : events) {
        // Events past n are dropped: with n = 4096 only the rise at 64 is applied and the gate
        // stays up to the end, while the default 16384 plays all six and leaves the gate at 0.
        if (at > n)
            break;
        run(at);
        h.set("gate", v);
    }
    run(n);
    return all;
}

bool bitEqual(const std::vector<float>& a, const std::vector<float>& b)
{
    // The size check comes first because this form of std::equal reads as many elements from b as
    // a has. Values are compared with ==, so 0.0 matches -0.0, and two NaNs count as equal
    // although == would reject them.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](float x, float y) {
        return x == y || (std::isnan(x) && std::isnan(y));
    });
}

float peak(const std::vector<float>& v)
{
    // An empty vector gives 0. A NaN sample is skipped, because std::max keeps p when the
    // comparison with NaN is false, so a caller that cares about NaN needs its own isfinite check.
    float p = 0.0f;
    for (float x : v)
        p = std::max(p, std::abs(x));
    return p;
}

// The parameter is a DSP name. The fixture holds no state; each test builds its own instances from
// that name.
class EveryDsp : public ::testing::TestWithParam<std::string>
{
};

// GoogleTest accepts only letters, digits and underscores in a parameter's test name, so names
// used here unchanged must keep to those characters.
std::string paramName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

} // namespace

TEST(FaustFactory, AnswersExactBuiltInNamesOnly)
{
    EXPECT_EQ(createFaustDsp("Kick_808"), nullptr);
    EXPECT_EQ(createFaustDsp("KICK_808"), nullptr);
    EXPECT_EQ(createFaustDsp(""), nullptr);
    EXPECT_EQ(createFaustDsp("fx_retune"), nullptr);
    EXPECT_EQ(createFaustDsp("kick_808 "), nullptr);
    // The explicit length 10 keeps the embedded NUL and the x after it. A lookup that compared C
    // strings would stop at the NUL and wrongly match kick_808.
    EXPECT_EQ(createFaustDsp(std::string("kick_808\0x", 10)), nullptr);
    EXPECT_EQ(createFaustDsp("not_a_dsp"), nullptr);
}

TEST(FaustFactory, NamesListIsFixedAndBuiltNamesAreAnswered)
{
    const auto& names = faustDspNames();
    ASSERT_EQ(names.size(), 130u);
    // Comparing addresses checks that both calls return the same vector, not merely equal
    // contents.
    EXPECT_EQ(&names, &faustDspNames());
    EXPECT_EQ(names.front(), "accordion");
    EXPECT_EQ(names.back(), "zurna");
    const auto p2 = std::find(names.begin(), names.end(), "pluck2");
    ASSERT_NE(p2, names.end());
    EXPECT_EQ(*(p2 + 1), "pluck");

    ASSERT_FALSE(builtFaustDspNames().empty());
    for (const auto& n : names) {
        std::unique_ptr<::dsp> d(createFaustDsp(n));
        // A listed name need not have a built class. The factory must return an object exactly
        // when the name is in the built list, so both answers are compared for each listed name.
        const bool built = std::find(builtFaustDspNames().begin(), builtFaustDspNames().end(), n) != builtFaustDspNames().end();
        EXPECT_EQ(d != nullptr, built) << n;
    }
}

TEST(FaustFactory, PreparingFillsEveryClassTableOnce)
{
    prepareFaustDspTables();
    prepareFaustDspTables();
    // The count must be 1 after two calls to prepareFaustDspTables, so the second call may not
    // fill a table again.
    for (const auto& n : builtFaustDspNames())
        EXPECT_EQ(dsptesting::tableFills(n), 1) << n;
    // For this name, which the factory also refuses, the answer is -1, distinct from a count of
    // zero fills.
    EXPECT_EQ(dsptesting::tableFills("fx_retune"), -1);
}

TEST(FaustFactory, PluckAndPluck2AreDifferentClasses)
{
    std::unique_ptr<::dsp> a(createFaustDsp("pluck")), b(createFaustDsp("pluck2"));
    // Both pointers must be non-null before the typeid below, which dereferences them to compare
    // the dynamic types.
    if (!a || !b)
        GTEST_SKIP() << "pluck voices not built";
    EXPECT_NE(typeid(*a), typeid(*b));
}

TEST_P(EveryDsp, ShapeControlsAndRate)
{
    const std::string name = GetParam();
    std::unique_ptr<::dsp> d(createFaustDsp(name));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getNumOutputs(), 2);
    EXPECT_EQ(d->getNumInputs(), isVoice(name) ? 0 : 2);

    // Stands in for a real user interface: buildUserInterface calls these methods, and each
    // control's label, cell address and declared initial value go into parallel vectors sharing
    // one index. Bargraphs and soundfiles are ignored.
    struct Recorder : ::UI
    {
        std::vector<std::string> boxes, labels;
        std::vector<float*> zones;
        std::vector<float> inits;
        int depth = 0, maxDepth = 0;
        void openTabBox(const char* l) override { open(l); }
        void openHorizontalBox(const char* l) override { open(l); }
        void openVerticalBox(const char* l) override { open(l); }
        // depth is raised before the maximum is taken, so one box that is opened and closed leaves
        // maxDepth at 1 and depth at 0.
        void open(const char* l) { boxes.push_back(l); maxDepth = std::max(maxDepth, ++depth); }
        void closeBox() override { --depth; }
        void add(const char* l, float* z, float init) { labels.push_back(l); zones.push_back(z); inits.push_back(init); }
        // Buttons declare no initial value, so 0 is recorded as the value a reset must restore.
        void addButton(const char* l, float* z) override { add(l, z, 0.0f); }
        void addCheckButton(const char* l, float* z) override { add(l, z, 0.0f); }
        void addVerticalSlider(const char* l, float* z, float i, float, float, float) override { add(l, z, i); }
        void addHorizontalSlider(const char* l, float* z, float i, float, float, float) override { add(l, z, i); }
        void addNumEntry(const char* l, float* z, float i, float, float, float) override { add(l, z, i); }
        void addHorizontalBargraph(const char*, float*, float, float) override {}
        void addVerticalBargraph(const char*, float*, float, float) override {}
        void addSoundfile(const char*, const char*, Soundfile**) override {}
    } rec;
    d->init(48000);
    // Poison the cells, then check instanceResetUserInterface puts back the declared inits.
    d->buildUserInterface(&rec);
    for (float* z : rec.zones)
        *z = 12345.0f;
    d->instanceResetUserInterface();
    ASSERT_EQ(rec.boxes, std::vector<std::string>{ name });
    EXPECT_EQ(rec.maxDepth, 1);
    EXPECT_EQ(rec.depth, 0);
    EXPECT_TRUE(std::is_sorted(rec.labels.begin(), rec.labels.end()));
    for (size_t i = 0; i < rec.labels.size(); ++i)
        EXPECT_EQ(*rec.zones[i], rec.inits[i]) << rec.labels[i];
    if (isVoice(name) && name != "test_sine") {
        EXPECT_NE(std::find(rec.labels.begin(), rec.labels.end(), "gate"), rec.labels.end());
        EXPECT_NE(std::find(rec.labels.begin(), rec.labels.end(), "gain"), rec.labels.end());
    }

    d->init(0);
    EXPECT_EQ(d->getSampleRate(), 0);
    d->init(384000);
    EXPECT_EQ(d->getSampleRate(), 384000);
    d->init(48000);
    EXPECT_EQ(d->getSampleRate(), 48000);
}

TEST_P(EveryDsp, RatesAreClampedToOneTo192k)
{
    // Every rate constant derives from min(192000, max(1, rate)), while
    // getSampleRate keeps the rate as given.
    const std::string name = GetParam();
    auto renderAt = [&](int rate) {
        auto h = Harness::make(name, rate);
        EXPECT_EQ(h.dsp().getSampleRate(), rate);
        return playPattern(h, 4096, 256).left;
    };
    const auto one = renderAt(1);
    EXPECT_TRUE(bitEqual(one, renderAt(0)));
    EXPECT_TRUE(bitEqual(one, renderAt(-5)));
    const auto top = renderAt(192000);
    EXPECT_TRUE(bitEqual(top, renderAt(384000)));
    if (isVoice(name)) { // a voice's sound depends on the rate, so the comparisons above mean something
        EXPECT_FALSE(bitEqual(top, renderAt(96000)));
    }
}

TEST_P(EveryDsp, SilentBeforeTheFirstGate)
{
    const std::string name = GetParam();
    if (!isVoice(name) || name == "test_sine")
        GTEST_SKIP() << "not gated";
    auto h = Harness::make(name, 48000);
    auto r = h.render(8192, 256);
    EXPECT_EQ(peak(r.left), 0.0f);
    EXPECT_EQ(peak(r.right), 0.0f);
}

TEST_P(EveryDsp, FreshInstancesClonesAndClearedInstancesAgree)
{
    const std::string name = GetParam();
    auto a = Harness::make(name, 48000);
    auto b = Harness::make(name, 48000);
    const auto ra = playPattern(a);
    const auto rb = playPattern(b);
    EXPECT_TRUE(bitEqual(ra.left, rb.left));
    EXPECT_TRUE(bitEqual(ra.right, rb.right));
    EXPECT_GT(peak(ra.left), 0.0f) << "the pattern should make a sound";

    // A clone of a used instance sounds like a fresh one once initialised.
    Harness c(a.dsp().clone(), 48000);
    const auto rc = playPattern(c);
    EXPECT_TRUE(bitEqual(ra.left, rc.left));

    // instanceClear returns the state to zero (controls stay as set: the gate is 0 here).
    a.clearState();
    const auto ra2 = playPattern(a);
    EXPECT_TRUE(bitEqual(ra.left, ra2.left));

    // init on a running instance resets controls and state.
    a.set("gate", 1.0f);
    // Stops in the middle of a held note, so reinit has both a raised gate and running state to
    // undo. A gate left at 1 would already be up during the 64 samples before the pattern's first
    // rise.
    a.render(1000);
    a.reinit(48000);
    const auto ra3 = playPattern(a);
    EXPECT_TRUE(bitEqual(ra.left, ra3.left));
}

TEST_P(EveryDsp, OutputDoesNotDependOnBlockSize)
{
    const std::string name = GetParam();
    auto a = Harness::make(name, 48000);
    const auto ref = playPattern(a, 16384, 512);
    for (int block : { 1, 7, 64, 333, 4096 }) {
        auto b = Harness::make(name, 48000);
        const auto r = playPattern(b, 16384, block);
        EXPECT_TRUE(bitEqual(ref.left, r.left)) << "block " << block;
        EXPECT_TRUE(bitEqual(ref.right, r.right)) << "block " << block;
    }
    // Empty calls change nothing.
    auto c = Harness::make(name, 48000);
    std::mt19937 rng(7);
    c.set("gate", 1.0f);
    auto d = Harness::make(name, 48000);
    d.set("gate", 1.0f);
    const auto rd = d.render(3000, 300);
    // The callback picks each block's length: a draw divisible by 5 gives an empty call, otherwise
    // a second draw gives 1 to 300 samples. The fixed seed repeats the same sequence on each run.
    const auto rc = c.render(3000, 0, [&](int) { return static_cast<int>(rng() % 5 == 0 ? 0 : rng() % 300 + 1); });
    EXPECT_TRUE(bitEqual(rd.left, rc.left));
}

TEST_P(EveryDsp, FiniteAtEveryRateWithRandomAndExtremeControls)
{
    const std::string name = GetParam();
    for (int rate : { 22050, 44100, 48000, 96000, 192000 }) {
        // Seeding with the rate makes a failing trial repeatable. The generator lives outside the
        // trial loop, so later trials continue the sequence instead of drawing the same controls
        // again.
        std::mt19937 rng(static_cast<unsigned>(rate));
        for (int trial = 0; trial < 8; ++trial) {
            auto h = Harness::make(name, rate);
            // trial 0: every control at its minimum, 1: at its maximum, then random in range.
            for (const auto& [label, range] : h.ui.rangeByLabel) {
                // The gate is left to renderNote; setting it here would interfere with the note's
                // timing.
                if (label == "gate")
                    continue;
                float v = range.init;
                if (trial == 0)
                    v = range.min;
                else if (trial == 1)
                    v = range.max;
                else
                    v = std::uniform_real_distribution<float>(range.min, range.max)(rng);
                h.set(label, v);
            }
            const int n = rate / 4;
            const auto r = h.renderNote(n, 10, n / 2, 512);
            bool finite = true;
            // Finiteness is tested sample by sample because peak skips NaN and the limit below
            // would not reveal one.
            for (size_t i = 0; i < r.left.size() && finite; ++i)
                finite = std::isfinite(r.left[i]) && std::isfinite(r.right[i]);
            EXPECT_TRUE(finite) << name << " at " << rate << " Hz, trial " << trial;
            EXPECT_LT(peak(r.left), 100.0f) << name << " at " << rate << " Hz, trial " << trial;
        }
    }
}

TEST_P(EveryDsp, AgreesWithTheInterpreterOfItsSource)
{
    const std::string name = GetParam();
    std::string error;
    std::unique_ptr<InterpretedDsp> interp = InterpretedDsp::fromInstrument(name, error);
    ASSERT_NE(interp, nullptr) << error;
    for (int rate : { 44100, 96000 }) {
        auto gen = Harness::make(name, rate);
        Harness in(interp->create(), rate);
        const auto a = playPattern(gen);
        const auto b = playPattern(in);
        // The tolerance is absolute for quiet output and relative for loud output: a peak of 0.5
        // allows an error of 0.002, a peak of 4 allows 0.008.
        const float scale = std::max(1.0f, peak(a.left));
        float worst = 0.0f;
        size_t at = 0;
        for (size_t i = 0; i < a.left.size(); ++i) {
            const float e = std::max(std::abs(a.left[i] - b.left[i]), std::abs(a.right[i] - b.right[i]));
            // The strict comparison keeps the first sample at which the largest error occurs,
            // which is the one reported.
            if (e > worst) {
                worst = e;
                at = i;
            }
        }
        EXPECT_LE(worst, 2e-3f * scale) << name << " at " << rate << " Hz, sample " << at;
    }
}

TEST_P(EveryDsp, ClassTablesAreFilledOnceWhileOthersCompute)
{
    const std::string name = GetParam();
    auto ref = Harness::make(name, 48000);
    const auto expected = playPattern(ref, 4096);
    // Read after the reference instance has been initialised, so the class's tables must already
    // have been filled.
    const int fillsBefore = dsptesting::tableFills(name);
    EXPECT_EQ(fillsBefore, 1);

    std::atomic<bool> stop{ false };
    std::atomic<int> mismatches{ 0 };
    std::vector<std::thread> threads;
    std::atomic<int> rounds{ 0 };
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] { // computing
            // rounds is shared by both computing threads. Requiring four rounds in total
            // guarantees some comparisons even if the initialising threads finish first.
            while (!stop.load() || rounds.load() < 4) {
                ++rounds;
                auto h = Harness::make(name, 48000);
                if (!bitEqual(playPattern(h, 4096).left, expected.left))
                    ++mismatches;
            }
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] { // initialising
            // Each pass initialises a new instance at another rate, 44100 to 44149, while the
            // other threads render at 48000. If init changed data shared by the class, their
            // output could differ from the reference.
            for (int i = 0; i < 50; ++i) {
                std::unique_ptr<::dsp> d(createFaustDsp(name));
                d->init(44100 + i);
            }
        });
    // Indices 2 and 3 are the initialising threads, which end by themselves. They are joined
    // before stop is set; joining threads 0 and 1 first would wait forever, since those loop until
    // stop is true. The order in which the threads were added therefore matters.
    for (size_t t = 2; t < threads.size(); ++t)
        threads[t].join();
    stop = true;
    threads[0].join();
    threads[1].join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(dsptesting::tableFills(name), fillsBefore);
}

// Creates one instance of each EveryDsp test per built name. An empty list would leave nothing to
// run here, a case the ASSERT_FALSE on builtFaustDspNames() in the factory test reports.
INSTANTIATE_TEST_SUITE_P(Built, EveryDsp, ::testing::ValuesIn(builtFaustDspNames()), paramName);
