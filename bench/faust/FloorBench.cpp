// The engine against its floor: a song of built-in Faust voices and effects
// rendered offline through the engine on one worker (what "tq render" does),
// beside the same generated Faust classes called bare in a plain loop: per
// block and track the voice's compute (split at its notes), the effects'
// compute, one pass that adds the result with its gain (pan and master gain
// folded in) into the mix and one into each bus it sends to; the buses'
// effects; the master effects into the output. No plugin, plan, parameter or
// cast in the loop: the least work that makes the same sound (the floor
// leaves out automation, so its level differs where the song automates).
//
// Two figures, each printed with its ratio engine / floor and the goal (1.05):
// - instructions: each side rendered once under callgrind (a child process
//   per side, both at once), which a busy machine does not disturb;
// - time: thread CPU time, best of a few rounds of each, taking turns.
//
//   veskdaw_bench_faust_floor [--song <file>] [--seconds <s>] [--rounds <n>] [--no-count] [--no-time]
//
// The song is the demo song unless given, rendered from its start to its end
// plus 4 seconds of tail as tq renders it (--seconds: a shorter range, for a
// quick look). The counts need valgrind on the PATH (or VALGRIND set to it);
// without it only the time is given. A child run is
//   valgrind --tool=callgrind --collect-atstart=no veskdaw_bench_faust_floor --once engine|floor [...]
// which collects only the one render (after a short warm-up render).

#include "dsp/FaustDsp.h"
#include "dsp/FaustZoneUI.h"

#include <engine/bridge/EditBuilder.h>
#include <engine/bridge/SongTime.h>
#include <engine/bridge/TrackSources.h>
#include <engine/plugins/EngineSetup.h>
#include <engine/plugins/FaustEffectPlugin.h>
#include <engine/plugins/FaustInstrumentPlugin.h>
#include <song/SongFile.h>

#include "engine/playback/Renderer.h"
#include "engine/processors/BuiltinPlugins.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;
constexpr double tailSeconds = 4.0;   // tq's default tail
constexpr double goal = 1.05;

double threadSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

struct Options
{
    juce::File song { VESKDAW_BENCH_SONGS "/demo_track.json" };
    double seconds = -1.0;   // the whole song and its tail
    int rounds = 5;
    bool count = true, time = true;
    juce::String once;       // "engine" or "floor": one collected render (a callgrind child)
};

//==============================================================================
// What the floor renders, read off the built edit before any timing: per
// track the DSP names with their control values, the gains, the sends and
// the notes as sample-exact events per block.
struct Recipe
{
    struct Dsp
    {
        std::string name;
        std::vector<std::pair<std::string, float>> values;   // control label, value
    };
    struct Event
    {
        int offset;
        int note;      // -1: all notes off
        float velocity;
        bool on;
    };
    struct Track
    {
        bool isBus = false;
        int busIndex = -1;                           // for a bus: which sum it reads
        bool hasVoice = false;
        Dsp voice;
        std::vector<Dsp> effects;
        std::vector<std::pair<int, float>> sends;    // bus index, gain
        float left = 1.0f, right = 1.0f;             // fader, pan and master gain
        std::vector<Event> events;
        std::vector<int> firstEvent;                 // per block, and one past the last
    };
    std::vector<Track> tracks;
    std::vector<Dsp> master;
    int numBuses = 0;
    juce::int64 length = 0;
};

Recipe::Dsp dspOf(veskdaw::FaustHostPlugin& host)
{
    Recipe::Dsp d;
    d.name = host.getDspName().toStdString();
    if (auto* zones = host.getZones())
        for (auto& [label, zone] : zones->zoneByLabel)
            d.values.emplace_back(label, *zone);
    return d;
}

bool readRecipe(engine::Edit& edit, juce::int64 length, Recipe& r, juce::String& why)
{
    r.length = length;
    const int numBlocks = (int) ((length + block - 1) / block);
    float masterGain = 1.0f;
    if (auto* mv = edit.getMasterVolumePlugin())
        masterGain = engine::volumeFaderPositionToGain(mv->volParam->getCurrentValue());
    for (auto* p : edit.getMasterPluginList())
    {
        if (auto* fx = dynamic_cast<veskdaw::FaustFxPlugin*>(p))
            r.master.push_back(dspOf(*fx));
        else if (dynamic_cast<engine::LevelMeterPlugin*>(p) == nullptr)
            why << "master: no floor for plugin " << p->getPluginType() << "\n";
    }

    std::map<int, int> busIndex;   // bus number -> index
    for (auto* t : edit.getTracks())
        for (auto* p : t->getPluginList())
            if (auto* ret = dynamic_cast<engine::AuxReturnPlugin*>(p))
                busIndex.emplace(ret->getBusNumber(), (int) busIndex.size());
    r.numBuses = (int) busIndex.size();

    for (auto* t : edit.getTracks())
    {
        Recipe::Track tr;
        float gain = 1.0f, pan = 0.0f;
        for (auto* p : t->getPluginList())
        {
            if (! p->isEnabled())
                continue;
            if (auto* voice = dynamic_cast<veskdaw::FaustInstrumentPlugin*>(p))
            {
                tr.hasVoice = true;
                tr.voice = dspOf(*voice);
            }
            else if (auto* fx = dynamic_cast<veskdaw::FaustFxPlugin*>(p))
                tr.effects.push_back(dspOf(*fx));
            else if (auto* send = dynamic_cast<engine::AuxSendPlugin*>(p))
            {
                auto it = busIndex.find(send->getBusNumber());
                if (it != busIndex.end())
                    tr.sends.emplace_back(it->second, juce::Decibels::decibelsToGain(send->getGainDb(), -100.0f));
            }
            else if (auto* ret = dynamic_cast<engine::AuxReturnPlugin*>(p))
            {
                tr.isBus = true;
                tr.busIndex = busIndex[ret->getBusNumber()];
            }
            else if (auto* vol = dynamic_cast<engine::VolumeAndPanPlugin*>(p))
            {
                gain = engine::volumeFaderPositionToGain(vol->volParam->getCurrentValue());
                pan = vol->panParam->getCurrentValue();
            }
            else if (dynamic_cast<engine::LevelMeterPlugin*>(p) == nullptr)
                why << t->getName() << ": no floor for plugin " << p->getPluginType() << "\n";
        }
        engine::panLawGains(pan, tr.left, tr.right);
        tr.left *= gain * masterGain;
        tr.right *= gain * masterGain;

        // the notes, as the engine's own clip playback places them
        engine::MidiEventCollector collector(4096);
        std::vector<std::shared_ptr<engine::ClipPlayback>> clips;
        const engine::ClipCompileContext ctx { edit.getTempoSequence(), rate, block, true };
        for (auto* c : t->getClips())
            if (auto pb = c->createPlayback(ctx))
                clips.push_back(std::move(pb));
        for (int b = 0; b < numBlocks; ++b)
        {
            tr.firstEvent.push_back((int) tr.events.size());
            collector.clear();
            const engine::ClipBlock cb { (juce::int64) b * block, block, rate, true, true, b > 0 };
            for (auto& c : clips)
                c->addMidi(cb, collector);
            collector.sort();
            for (auto& e : collector.range())
            {
                const auto& m = e.message;
                if (m.isNoteOn())
                    tr.events.push_back({ e.sampleOffset, m.getNoteNumber(), m.getVelocity() / 127.0f, true });
                else if (m.isNoteOff())
                    tr.events.push_back({ e.sampleOffset, m.getNoteNumber(), 0.0f, false });
                else if (m.isAllNotesOff() || m.isAllSoundOff())
                    tr.events.push_back({ e.sampleOffset, -1, 0.0f, false });
            }
        }
        tr.firstEvent.push_back((int) tr.events.size());
        if (tr.hasVoice || tr.isBus)
            r.tracks.push_back(std::move(tr));
    }
    return why.isEmpty();
}

//==============================================================================
// The floor itself: the recipe's DSPs made, initialised and set (as the
// engine's render re-prepares its plugins), then the plain loop.
struct BareDsp
{
    std::unique_ptr<::dsp> dsp;
    veskdaw::FaustZoneUI zones;
    int ins = 0, outs = 0;
    float* freq = nullptr;
    float* gain = nullptr;
    float* gate = nullptr;

    explicit BareDsp(const Recipe::Dsp& d) : dsp(veskdaw::createFaustDsp(d.name))
    {
        if (dsp == nullptr)
            return;
        dsp->init((int) rate);
        dsp->buildUserInterface(&zones);
        for (auto& [label, value] : d.values)
            zones.set(label, value);
        ins = dsp->getNumInputs();
        outs = dsp->getNumOutputs();
        auto zone = [this](const char* l) { return zones.has(l) ? zones.zoneByLabel[l] : nullptr; };
        freq = zone("freq");
        gain = zone("gain");
        gate = zone("gate");
    }
};

// dest += src * g over n samples (dest = src * g for the first into dest):
// the one pass a track's output needs
inline void addWithGain(float* dest, const float* src, float g, int n, bool first) noexcept
{
    if (first)
        for (int i = 0; i < n; ++i)
            dest[i] = src[i] * g;
    else
        for (int i = 0; i < n; ++i)
            dest[i] += src[i] * g;
}

void renderFloor(const Recipe& r, juce::AudioBuffer<float>& out)
{
    struct Track
    {
        const Recipe::Track* recipe;
        std::unique_ptr<BareDsp> voice;
        std::vector<std::unique_ptr<BareDsp>> effects;
        int held = -1;
    };
    std::vector<Track> tracks;
    for (auto& t : r.tracks)
    {
        Track bt { &t, t.hasVoice ? std::make_unique<BareDsp>(t.voice) : nullptr, {} };
        for (auto& e : t.effects)
            bt.effects.push_back(std::make_unique<BareDsp>(e));
        tracks.push_back(std::move(bt));
    }
    std::vector<std::unique_ptr<BareDsp>> master;
    for (auto& m : r.master)
        master.push_back(std::make_unique<BareDsp>(m));

    juce::AudioBuffer<float> a(2, block), b(2, block), silence(2, block), mix(2, block);
    std::vector<juce::AudioBuffer<float>> buses((size_t) r.numBuses, juce::AudioBuffer<float>(2, block));
    silence.clear();
    float* none[2] = { silence.getWritePointer(0), silence.getWritePointer(1) };

    // runs a DSP over n samples from in to out; a mono output is read as both
    // channels (mono: which the signal is now)
    auto run = [](BareDsp& d, float* const* in, float* const* o, int n, bool& mono)
    {
        float* i[2] = { in[0], mono ? in[0] : in[1] };
        d.dsp->compute(n, i, const_cast<float**>(o));
        mono = d.outs == 1;
    };
    std::vector<char> busFed((size_t) r.numBuses);

    const int numBlocks = (int) ((r.length + block - 1) / block);
    for (int blk = 0; blk < numBlocks; ++blk)
    {
        const int n = (int) std::min<juce::int64>(block, r.length - (juce::int64) blk * block);
        std::fill(busFed.begin(), busFed.end(), 0);
        bool mixed = false;
        // the tracks in edit order: every bus precedes the tracks that feed it
        // (the song's buses are its first tracks), so sources first, then buses
        for (int pass = 0; pass < 2; ++pass)
            for (auto& t : tracks)
            {
                const auto& rt = *t.recipe;
                if (rt.isBus != (pass == 1))
                    continue;
                float* cur[2] = { a.getWritePointer(0), a.getWritePointer(1) };
                float* next[2] = { b.getWritePointer(0), b.getWritePointer(1) };
                bool mono = false;
                if (rt.isBus)
                {
                    // its effects read the sum of its sends (silence when none fed it)
                    auto& sum = buses[(size_t) rt.busIndex];
                    if (!busFed[(size_t) rt.busIndex])
                        sum.clear();
                    cur[0] = sum.getWritePointer(0);
                    cur[1] = sum.getWritePointer(1);
                }
                else if (auto* v = t.voice.get(); v != nullptr && v->dsp != nullptr)
                {
                    // the voice, split at its notes (a retriggered note closes the gate first)
                    int pos = 0;
                    auto seg = [&](int upTo)
                    {
                        if (upTo <= pos)
                            return;
                        float* o[2] = { cur[0] + pos, cur[1] + pos };
                        bool silentIn = false;
                        run(*v, none, o, upTo - pos, silentIn);
                        mono = silentIn;
                        pos = upTo;
                    };
                    for (int k = rt.firstEvent[(size_t) blk]; k < rt.firstEvent[(size_t) blk + 1]; ++k)
                    {
                        const auto& e = rt.events[(size_t) k];
                        seg(std::min(n, e.offset));
                        if (e.on)
                        {
                            if (v->gate != nullptr && *v->gate > 0.5f && pos + 8 <= n)
                            {
                                *v->gate = 0.0f;
                                seg(pos + 8);
                            }
                            if (v->freq != nullptr)
                                *v->freq = 440.0f * std::exp2((float) (e.note - 69) / 12.0f);
                            if (v->gain != nullptr)
                                *v->gain = e.velocity;
                            if (v->gate != nullptr)
                                *v->gate = 1.0f;
                            t.held = e.note;
                        }
                        else if (e.note < 0 || e.note == t.held)
                        {
                            if (v->gate != nullptr)
                                *v->gate = 0.0f;
                            t.held = -1;
                        }
                    }
                    seg(n);
                }
                else
                    continue;

                for (auto& fx : t.effects)
                    if (fx->dsp != nullptr)
                    {
                        run(*fx, cur, next, n, mono);
                        std::swap(cur[0], next[0]);
                        std::swap(cur[1], next[1]);
                    }
                const float* side[2] = { cur[0], mono ? cur[0] : cur[1] };
                for (auto& [busIdx, g] : rt.sends)
                {
                    auto& fed = busFed[(size_t) busIdx];
                    for (int ch = 0; ch < 2; ++ch)
                        addWithGain(buses[(size_t) busIdx].getWritePointer(ch), side[ch], g, n, !fed);
                    fed = 1;
                }
                addWithGain(mix.getWritePointer(0), side[0], rt.left, n, !mixed);
                addWithGain(mix.getWritePointer(1), side[1], rt.right, n, !mixed);
                mixed = true;
            }
        if (!mixed)
            mix.clear();

        // the master effects, the last of them into the output
        const juce::int64 at = (juce::int64) blk * block;
        float* m[2] = { mix.getWritePointer(0), mix.getWritePointer(1) };
        float* o[2] = { out.getWritePointer(0, (int) at), out.getWritePointer(1, (int) at) };
        float* spare[2] = { a.getWritePointer(0), a.getWritePointer(1) };
        const int last = (int) master.size() - 1;
        bool mono = false;
        for (int k = 0; k <= last; ++k)
        {
            float** to = k == last ? o : spare;
            run(*master[(size_t) k], m, to, n, mono);
            if (k != last)
                for (int ch = 0; ch < 2; ++ch)
                    std::swap(m[ch], spare[ch]);
        }
        if (last < 0)
            for (int ch = 0; ch < 2; ++ch)
                std::memcpy(o[ch], m[ch], sizeof(float) * (size_t) n);
        else if (mono)
            std::memcpy(o[1], o[0], sizeof(float) * (size_t) n);
    }
}

//==============================================================================
struct Rig
{
    std::unique_ptr<engine::Engine> eng;
    std::unique_ptr<engine::Edit> edit;
    engine::RenderOptions options;
    Recipe recipe;
    juce::String problems;

    explicit Rig(const Options& o)
    {
        veskdaw::Song song;
        if (! veskdaw::parseSong(o.song, song))
        {
            problems = "the song did not read: " + o.song.getFullPathName();
            return;
        }
        eng = veskdaw::createVeskdawEngine();
        juce::String errors;
        edit = veskdaw::buildEdit(*eng, song, engine::Edit::forRendering, &errors);
        // as tq: no analysis tap in an offline render
        for (int i = edit->getMasterPluginList().size(); --i >= 0;)
            if (auto* p = edit->getMasterPluginList()[i]; p->getPluginType() == veskdaw::plugintypes::earsTap)
                edit->getMasterPluginList().removePlugin(*p);
        const double end = veskdaw::songEndSeconds(song, edit->getTempoSequence()) + tailSeconds;
        options.range = { 0.0, o.seconds > 0.0 ? std::min(o.seconds, end) : end };
        options.sampleRate = rate;
        options.blockSize = block;
        edit->flushPlan();
        readRecipe(*edit, engine::renderLengthInSamples(options), recipe, problems);
    }
    ~Rig()
    {
        edit.reset();
        eng.reset();
    }

    juce::AudioBuffer<float> output() const { return juce::AudioBuffer<float>(2, (int) recipe.length); }

    void renderEngine(juce::AudioBuffer<float>& out, const engine::RenderOptions& o)
    {
        engine::renderBlocks(*edit, o, [&out](const float* const* ch, int n, juce::int64 pos)
        {
            for (int c = 0; c < 2; ++c)
                std::memcpy(out.getWritePointer(c, (int) pos), ch[c], sizeof(float) * (size_t) n);
            return true;
        });
    }
    void renderEngine(juce::AudioBuffer<float>& out) { renderEngine(out, options); }
    void renderFloor(juce::AudioBuffer<float>& out) { ::renderFloor(recipe, out); }
};

double rmsDb(const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            sum += (double) b.getSample(ch, i) * b.getSample(ch, i);
    const double rms = std::sqrt(sum / std::max(1, 2 * b.getNumSamples()));
    return rms > 0.0 ? 20.0 * std::log10(rms) : -200.0;
}

// One collected render of one side (inside a callgrind child).
int runOnce(const Options& o)
{
    Rig rig(o);
    if (rig.problems.isNotEmpty())
    {
        std::fprintf(stderr, "%s\n", rig.problems.toRawUTF8());
        return 1;
    }
    auto out = rig.output();
    const bool engineSide = o.once == "engine";
    {
        // warm-up: a second of each, outside the collection
        Recipe shortRecipe = rig.recipe;
        shortRecipe.length = std::min<juce::int64>(shortRecipe.length, (juce::int64) rate);
        auto shortOptions = rig.options;
        shortOptions.range = { 0.0, std::min(1.0, rig.options.range.end) };
        if (engineSide)
            rig.renderEngine(out, shortOptions);
        else
            renderFloor(shortRecipe, out);
    }
    CALLGRIND_TOGGLE_COLLECT;
    if (engineSide)
        rig.renderEngine(out);
    else
        rig.renderFloor(out);
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("%s: rms %.2f dBFS\n", o.once.toRawUTF8(), rmsDb(out));
    return 0;
}

// The instructions a callgrind output file holds ("summary:" or "totals:").
double callgrindTotal(const juce::File& f)
{
    for (auto& line : juce::StringArray::fromLines(f.loadFileAsString()))
        if (line.startsWith("summary:") || line.startsWith("totals:"))
            return line.fromFirstOccurrenceOf(":", false, false).trim().getLargeIntValue();
    return 0.0;
}

void countInstructions(const Options& o)
{
    const char* vg = std::getenv("VALGRIND");
    const juce::String valgrind = vg != nullptr && *vg != 0 ? juce::String(vg) : juce::String("valgrind");
    juce::ChildProcess probe;
    if (! probe.start(juce::StringArray { valgrind, "--version" }) || ! probe.waitForProcessToFinish(20000)
        || probe.getExitCode() != 0)
    {
        std::printf("instructions: valgrind not found (set VALGRIND), not counted\n");
        return;
    }
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    const auto dir = juce::File::createTempFile("veskdaw-floor");
    dir.createDirectory();
    const char* sides[2] = { "engine", "floor" };
    juce::ChildProcess children[2];
    for (int s = 0; s < 2; ++s)
    {
        juce::StringArray args { valgrind, "--tool=callgrind", "--collect-atstart=no",
                                 "--callgrind-out-file=" + dir.getChildFile(sides[s]).getFullPathName(),
                                 "--log-file=" + dir.getChildFile(juce::String(sides[s]) + ".log").getFullPathName(),
                                 self, "--once", sides[s], "--song", o.song.getFullPathName() };
        if (o.seconds > 0.0)
            args.addArray(juce::StringArray { "--seconds", juce::String(o.seconds) });
        if (! children[s].start(args, juce::ChildProcess::wantStdOut))
            std::printf("instructions: could not start valgrind\n");
    }
    juce::String said[2];
    for (int s = 0; s < 2; ++s)
    {
        said[s] = children[s].readAllProcessOutput().trim();
        children[s].waitForProcessToFinish(-1);
    }
    const double engineCount = callgrindTotal(dir.getChildFile("engine"));
    const double floorCount = callgrindTotal(dir.getChildFile("floor"));
    if (engineCount <= 0.0 || floorCount <= 0.0)
        std::printf("instructions: a callgrind run failed (logs in %s)\n", dir.getFullPathName().toRawUTF8());
    else
    {
        const double ratio = engineCount / floorCount;
        std::printf("instructions: engine %.1fM, floor %.1fM: %.3fx the floor (goal <= %.2fx: %s)\n",
                    engineCount * 1e-6, floorCount * 1e-6, ratio, goal, ratio <= goal ? "met" : "not met");
        std::printf("  (%s; %s)\n", said[0].toRawUTF8(), said[1].toRawUTF8());
        dir.deleteRecursively();
    }
}

void timeRenders(Rig& rig, int rounds)
{
    auto out = rig.output();
    double engineBest = 1e9, floorBest = 1e9;
    double engineRms = 0.0, floorRms = 0.0;
    for (int i = 0; i < rounds; ++i)
    {
        double t0 = threadSeconds();
        rig.renderEngine(out);
        engineBest = std::min(engineBest, threadSeconds() - t0);
        engineRms = rmsDb(out);
        t0 = threadSeconds();
        rig.renderFloor(out);
        floorBest = std::min(floorBest, threadSeconds() - t0);
        floorRms = rmsDb(out);
    }
    const double seconds = (double) rig.recipe.length / rate;
    const double ratio = engineBest / floorBest;
    std::printf("time (thread CPU, best of %d): engine %.3f s (%.1fx real time), floor %.3f s (%.1fx): %.3fx the floor "
                "(goal <= %.2fx: %s)\n",
                rounds, engineBest, seconds / engineBest, floorBest, seconds / floorBest, ratio, goal,
                ratio <= goal ? "met" : "not met");
    std::printf("  level: engine %.2f dBFS rms, floor %.2f dBFS rms\n", engineRms, floorRms);
}
} // namespace

int main(int argc, char** argv)
{
    // one worker, as the floor runs on one core
    setenv("VESKDAW_AUDIO_THREADS", "1", 1);
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (a == "--song" && hasValue)
            o.song = juce::File(juce::String(argv[++i]));
        else if (a == "--seconds" && hasValue)
            o.seconds = juce::String(argv[++i]).getDoubleValue();
        else if (a == "--rounds" && hasValue)
            o.rounds = std::max(1, juce::String(argv[++i]).getIntValue());
        else if (a == "--once" && hasValue)
            o.once = argv[++i];
        else if (a == "--no-count")
            o.count = false;
        else if (a == "--no-time")
            o.time = false;
        else
        {
            std::fprintf(stderr, "usage: %s [--song <file>] [--seconds <s>] [--rounds <n>] [--no-count] [--no-time]\n",
                         argv[0]);
            return 1;
        }
    }
    juce::ScopedJuceInitialiser_GUI juceInit;
    veskdaw::prepareFaustDspTables();
    if (o.once.isNotEmpty())
        return runOnce(o);

    {
        Rig rig(o);
        if (rig.problems.isNotEmpty())
        {
            std::printf("%s\n", rig.problems.toRawUTF8());
            return 1;
        }
        int voices = 0, effects = (int) rig.recipe.master.size();
        for (auto& t : rig.recipe.tracks)
        {
            voices += t.hasVoice ? 1 : 0;
            effects += (int) t.effects.size();
        }
        std::printf("%s: %.1f s, %d voices, %d effects, %d buses, %d-sample blocks at %.0f Hz, one worker\n",
                    o.song.getFileName().toRawUTF8(), (double) rig.recipe.length / rate, voices, effects,
                    rig.recipe.numBuses, block, rate);
        if (o.time)
            timeRenders(rig, o.rounds);
    }
    if (o.count)
        countInstructions(o);
    return 0;
}
