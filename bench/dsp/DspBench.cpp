// ns per sample of every built DSP (48 kHz, 512-sample blocks): the built
// class, the plain Faust C++ of the same source (the floor) and the libfaust
// interpreter of the same source. Voices play a note retriggered every 64 blocks.
#include "dsp/FaustDsp.h"
#include "dsp/FaustZoneUI.h"

#include <benchmark/benchmark.h>
#include <faust/dsp/interpreter-dsp.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

std::vector<std::pair<std::string, ::dsp* (*)()>> plainDsps();

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;

// Measures one instance from make, which this function owns and deletes on return. A null instance
// marks the benchmark as failed instead of crashing it.
void run(benchmark::State& state, const std::function<::dsp*()>& make)
{
    std::unique_ptr<::dsp> d(make());
    if (!d) {
        state.SkipWithError("no instance");
        return;
    }
    d->init(kRate);
    veskdaw::FaustZoneUI ui;
    d->buildUserInterface(&ui);
    std::vector<float> in0(kBlock), in1(kBlock), out0(kBlock), out1(kBlock);
    for (int i = 0; i < kBlock; ++i) {
        in0[static_cast<size_t>(i)] = 0.5f * std::sin(0.05f * static_cast<float>(i));
        in1[static_cast<size_t>(i)] = 0.5f * std::cos(0.031f * static_cast<float>(i));
    }
    // compute indexes these by channel, so a measured DSP may have at most two inputs and two
    // outputs.
    float* ins[2] = { in0.data(), in1.data() };
    float* outs[2] = { out0.data(), out1.data() };
    const bool hasInputs = d->getNumInputs() > 0;
    long blocks = 0;
    for (auto _ : state) {
        // Blocks 0 to 62 hold the gate open, block 63 closes it and block 64 opens it again, which
        // gives the rising edge that restarts the note.
        ui.set("gate", (blocks++ % 64) == 63 ? 0.0f : 1.0f);
        d->compute(kBlock, hasInputs ? ins : nullptr, outs);
        benchmark::DoNotOptimize(out0.data());
        benchmark::ClobberMemory();
    }
    // The rate divides by the elapsed time and the inversion turns that into time per sample: 1000
    // blocks in 5.12 ms are 512,000 samples, so 10 ns each.
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(blocks) * kBlock * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct Interp
{
    interpreter_dsp_factory* factory = nullptr;
};

std::vector<std::unique_ptr<Interp>>& interps()
{
    static std::vector<std::unique_ptr<Interp>> all;
    return all;
}

// Returns null when compilation fails; main then registers no "interp" entry for that name.
interpreter_dsp_factory* compile(const std::string& name)
{
    std::ifstream in(std::string(VESK_INSTRUMENTS_DIR) + "/" + name + ".dsp");
    std::stringstream ss;
    ss << in.rdbuf();
    // A named string, because argv keeps a pointer into it until the call returns.
    const std::string lib = std::string(VESK_INSTRUMENTS_DIR) + "/lib";
    const char* argv[] = { "-I", lib.c_str(), "-I", "/usr/share/faust" };
    std::string error;
    return createInterpreterDSPFactoryFromString(name, ss.str(), 4, argv, error);
}

} // namespace

int main(int argc, char** argv)
{
    for (const auto& [name, plain] : plainDsps()) {
        // Copied into the lambdas, since they run after this loop and its temporary list are gone.
        const std::string n = name;
        benchmark::RegisterBenchmark(("built/" + n).c_str(), [n](benchmark::State& s) {
            run(s, [&] { return veskdaw::createFaustDsp(n); });
        });
        auto create = plain;
        benchmark::RegisterBenchmark(("plain/" + n).c_str(), [create](benchmark::State& s) { run(s, create); });
        auto* f = compile(n);
        if (f != nullptr) {
            interps().push_back(std::make_unique<Interp>(Interp{ f }));
            benchmark::RegisterBenchmark(("interp/" + n).c_str(), [f](benchmark::State& s) {
                run(s, [f] { return static_cast<::dsp*>(f->createDSPInstance()); });
            });
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Factories go last: the instances made from them were already deleted as each run ended.
    for (auto& i : interps())
        deleteInterpreterDSPFactory(i->factory);
    return 0;
}
