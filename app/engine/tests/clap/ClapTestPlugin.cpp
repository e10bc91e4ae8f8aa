// A small CLAP binary for the host tests, built on the host's own ABI
// declarations. Six plug-ins:
//   0 "Vesk Test Gain":    output = input x "Output Gain" (0..2, default 0.5);
//                          no audio-ports extension (a host takes it as stereo);
//                          reports an error for a block longer than it was
//                          activated for
//   1 "Vesk Test Probe":   left = activation rate / 100000, right = largest
//                          block / 10000 (shows what activate was given)
//   2 "Vesk Test Error":   every process call reports an error
//   3 "Vesk Test Mono":    one mono port each way, output = input x 0.5
//   4 "Vesk Test Mono to Stereo": mono in, stereo out: left = in, right = -in
//   5 "Vesk Test Sidechain": a stereo main input beside a stereo side-chain
//                          input, stereo out = main x 0.5
// Plug-ins 1 to 5 declare their ports; each of them reports an error when
// the process call's ports differ from what it declared (as real plug-ins
// assert), and the side-chain one also when its side-chain is not silent.
//
// It checks the host's calling order and threads (the ABI's rules: activate,
// deactivate, destroy and the port scan on the main thread and inactive; start
// on the thread of the first block that follows; flush on the main thread
// while inactive, never on it while active) and counts every breach; vesk_test_violations() and vesk_test_log() (the calls
// in order) let a test read them.
//
// VESK_CLAP_TEST_MODE, read by the entry's init, makes a step fail or crash:
// "entryfail", "zero", "nulldesc", "nullcreate", "initfail", "activatefail",
// "crashinit" (plug-in init raises SIGSEGV), "crashprocess" (process does).
// The host must call itself "VESK DAW", or create_plugin returns null.

#include <engine/hosting/clap/ClapAbi.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{
std::string mode;
std::thread::id mainThread;
int violations = 0;
std::string callLog;

// The log is sized on its first use (on the main thread, at init), so the
// entries written from the audio thread never allocate.
void note (const char* what)
{
    if (callLog.capacity() < 65536)
        callLog.reserve (65536);
    callLog += callLog.empty() ? what : std::string (" ") + what;
}
void breach (const char* what)
{
    ++violations;
    note ((std::string ("!") + what).c_str());
}
bool onMain() { return std::this_thread::get_id() == mainThread; }

struct Instance
{
    VeskClapPlugin clap {};
    int kind = 0;
    double rate = 0.0;
    std::uint32_t maxFrames = 0;
    bool active = false, processing = false;
    std::thread::id startThread;
    bool firstBlock = false;
    double gain = 0.5;
};

const char* const noFeatures[] = { nullptr };
constexpr int kinds = 6;
const VeskClapPluginDescriptor descriptors[kinds] = {
    { { 1, 2, 0 }, "vesk.test.gain", "Vesk Test Gain", "VESK", "", "", "", "1.0", "", noFeatures },
    { { 1, 2, 0 }, "vesk.test.probe", "Vesk Test Probe", "VESK", "", "", "", "1.0", "", noFeatures },
    { { 1, 2, 0 }, "vesk.test.error", "Vesk Test Error", "VESK", "", "", "", "1.0", "", noFeatures },
    { { 1, 2, 0 }, "vesk.test.mono", "Vesk Test Mono", "VESK", "", "", "", "1.0", "", noFeatures },
    { { 1, 2, 0 }, "vesk.test.monostereo", "Vesk Test Mono to Stereo", "VESK", "", "", "", "1.0", "", noFeatures },
    { { 1, 2, 0 }, "vesk.test.sidechain", "Vesk Test Sidechain", "VESK", "", "", "", "1.0", "", noFeatures },
};

// the ports each kind declares: input channels per port, output channels per port
struct Layout
{
    std::uint32_t ins[2];
    std::uint32_t inCount;
    std::uint32_t outs;
};
const Layout layouts[kinds] = { { { 2, 0 }, 1, 2 }, { { 2, 0 }, 1, 2 }, { { 2, 0 }, 1, 2 },
                                { { 1, 0 }, 1, 1 }, { { 1, 0 }, 1, 2 }, { { 2, 2 }, 2, 2 } };

Instance& self (const VeskClapPlugin* p) { return *static_cast<Instance*> (p->plugin_data); }

bool pInit (const VeskClapPlugin*)
{
    note ("init");
    if (mode == "crashinit")
        std::raise (SIGSEGV);
    return mode != "initfail";
}
void pDestroy (const VeskClapPlugin* p)
{
    note ("destroy");
    if (! onMain() || self (p).active)
        breach ("destroy");
    delete &self (p);
}
bool pActivate (const VeskClapPlugin* p, double rate, std::uint32_t, std::uint32_t maxFrames)
{
    note ("activate");
    auto& s = self (p);
    if (! onMain() || s.active)
        breach ("activate");
    if (mode == "activatefail")
        return false;
    s.rate = rate;
    s.maxFrames = maxFrames;
    s.active = true;
    return true;
}
void pDeactivate (const VeskClapPlugin* p)
{
    note ("deactivate");
    auto& s = self (p);
    if (! onMain() || ! s.active || s.processing)
        breach ("deactivate");
    s.active = false;
}
bool pStart (const VeskClapPlugin* p)
{
    note ("start");
    auto& s = self (p);
    if (! s.active || s.processing)
        breach ("start");
    s.processing = true;
    s.startThread = std::this_thread::get_id();
    s.firstBlock = true;
    return true;
}
void pStop (const VeskClapPlugin* p)
{
    note ("stop");
    auto& s = self (p);
    if (! s.active || ! s.processing)
        breach ("stop");
    s.processing = false;
}
void pReset (const VeskClapPlugin*) {}
void pMainThread (const VeskClapPlugin*) {}

// audio ports ---------------------------------------------------------------
std::uint32_t portCount (const VeskClapPlugin* p, bool input)
{
    if (! onMain() || self (p).active)
        breach ("ports");
    const auto& l = layouts[self (p).kind];
    return input ? l.inCount : 1;
}
bool portGet (const VeskClapPlugin* p, std::uint32_t i, bool input, VeskClapAudioPortInfo* info)
{
    const auto& l = layouts[self (p).kind];
    if (i >= (input ? l.inCount : 1u))
        return false;
    *info = {};
    info->id = i;
    std::snprintf (info->name, sizeof (info->name), "%s %u", input ? "in" : "out", i);
    info->flags = i == 0 ? veskClapAudioPortIsMain : 0;
    info->channel_count = input ? l.ins[i] : l.outs;
    info->port_type = info->channel_count == 1 ? "mono" : "stereo";
    info->in_place_pair = 0xffffffffu;
    return true;
}
const VeskClapPluginAudioPorts audioPorts { portCount, portGet };

// parameters (the gain plug-in) -----------------------------------------------
constexpr std::uint32_t gainId = 7;
std::uint32_t paramCount (const VeskClapPlugin*) { return 1; }
bool paramInfo (const VeskClapPlugin*, std::uint32_t i, VeskClapParamInfo* info)
{
    if (i != 0)
        return false;
    *info = {};
    info->id = gainId;
    std::snprintf (info->name, sizeof (info->name), "Output Gain");
    info->min_value = 0.0;
    info->max_value = 2.0;
    info->default_value = 0.5;
    return true;
}
bool paramValue (const VeskClapPlugin* p, std::uint32_t id, double* v)
{
    if (id != gainId)
        return false;
    *v = self (p).gain;
    return true;
}
void takeEvents (Instance& s, const VeskClapInputEvents* in)
{
    for (std::uint32_t i = 0; in != nullptr && i < in->size (in); ++i)
    {
        const auto* h = in->get (in, i);
        if (h != nullptr && h->space_id == 0 && h->type == 5 && h->size == sizeof (VeskClapEventParamValue))
        {
            const auto* e = reinterpret_cast<const VeskClapEventParamValue*> (h);
            if (e->param_id == gainId)
                s.gain = e->value;
        }
    }
}
void paramFlush (const VeskClapPlugin* p, const VeskClapInputEvents* in, const VeskClapOutputEvents*)
{
    note ("flush");
    auto& s = self (p);
    // active: from the audio thread only and never beside process; inactive: main thread
    if (s.active ? (s.processing || onMain()) : ! onMain())
        breach ("flush");
    takeEvents (s, in);
}
const VeskClapPluginParams params { paramCount, paramInfo, paramValue, nullptr, nullptr, paramFlush };

const void* pExtension (const VeskClapPlugin* p, const char* id)
{
    const int kind = self (p).kind;
    if (std::strcmp (id, "clap.audio-ports") == 0 && kind != 0)
        return &audioPorts;
    if (std::strcmp (id, "clap.params") == 0 && kind == 0)
        return &params;
    return nullptr;
}

bool portsAsDeclared (const Instance& s, const VeskClapProcess* proc)
{
    const auto& l = layouts[s.kind];
    if (proc->audio_inputs_count != l.inCount || proc->audio_outputs_count != 1 || proc->audio_outputs[0].channel_count != l.outs)
        return false;
    for (std::uint32_t i = 0; i < l.inCount; ++i)
        if (proc->audio_inputs[i].channel_count != l.ins[i])
            return false;
    return true;
}

VeskClapProcessStatus pProcess (const VeskClapPlugin* p, const VeskClapProcess* proc)
{
    auto& s = self (p);
    // processing starts on the thread that then processes (any may follow)
    if (! s.active || ! s.processing || (s.firstBlock && std::this_thread::get_id() != s.startThread))
        breach ("process");
    s.firstBlock = false;
    if (mode == "crashprocess")
        std::raise (SIGSEGV);
    takeEvents (s, proc->in_events);
    if (s.kind == 2 || proc->frames_count > s.maxFrames || ! portsAsDeclared (s, proc))
        return veskClapProcessError;
    const auto& in = proc->audio_inputs[0];
    auto& out = proc->audio_outputs[0];
    const std::uint32_t n = proc->frames_count;
    if (s.kind == 5)
    {
        const auto& side = proc->audio_inputs[1];
        if ((side.constant_mask & 3u) != 3u)
            return veskClapProcessError;
        for (std::uint32_t ch = 0; ch < 2; ++ch)
            for (std::uint32_t i = 0; i < n; ++i)
                if (side.data32[ch][i] != 0.0f)
                    return veskClapProcessError;
    }
    for (std::uint32_t i = 0; i < n; ++i)
    {
        switch (s.kind)
        {
            case 0: out.data32[0][i] = in.data32[0][i] * (float) s.gain; out.data32[1][i] = in.data32[1][i] * (float) s.gain; break;
            case 1: out.data32[0][i] = (float) (s.rate / 100000.0); out.data32[1][i] = (float) s.maxFrames / 10000.0f; break;
            case 3: out.data32[0][i] = in.data32[0][i] * 0.5f; break;
            case 4: out.data32[0][i] = in.data32[0][i]; out.data32[1][i] = -in.data32[0][i]; break;
            case 5: out.data32[0][i] = in.data32[0][i] * 0.5f; out.data32[1][i] = in.data32[1][i] * 0.5f; break;
            default: break;
        }
    }
    return veskClapProcessContinue;
}

std::uint32_t fCount (const VeskClapPluginFactory*) { return mode == "zero" ? 0u : (std::uint32_t) kinds; }
const VeskClapPluginDescriptor* fDescriptor (const VeskClapPluginFactory*, std::uint32_t i)
{
    return mode == "nulldesc" || i >= (std::uint32_t) kinds ? nullptr : &descriptors[i];
}
const VeskClapPlugin* fCreate (const VeskClapPluginFactory*, const VeskClapHost* host, const char* id)
{
    if (mode == "nullcreate" || host == nullptr || host->name == nullptr || std::strcmp (host->name, "VESK DAW") != 0)
        return nullptr;
    for (int k = 0; k < kinds; ++k)
        if (std::strcmp (id, descriptors[k].id) == 0)
        {
            auto* inst = new Instance();
            inst->kind = k;
            inst->clap = { &descriptors[k], inst, pInit, pDestroy, pActivate, pDeactivate, pStart, pStop, pReset, pProcess, pExtension, pMainThread };
            return &inst->clap;
        }
    return nullptr;
}
const VeskClapPluginFactory factory { fCount, fDescriptor, fCreate };

bool eInit (const char*)
{
    const char* m = std::getenv ("VESK_CLAP_TEST_MODE");
    mode = m != nullptr ? m : "";
    mainThread = std::this_thread::get_id();
    return mode != "entryfail";
}
void eDeinit() {}
const void* eFactory (const char* id) { return std::strcmp (id, "clap.plugin-factory") == 0 ? &factory : nullptr; }
} // namespace

extern "C" __attribute__ ((visibility ("default"))) const VeskClapPluginEntry clap_entry { { 1, 2, 0 }, eInit, eDeinit, eFactory };

// For the tests: the breaches of the ABI's order and threads, and the calls made so far.
extern "C" __attribute__ ((visibility ("default"))) int vesk_test_violations() { return violations; }
extern "C" __attribute__ ((visibility ("default"))) const char* vesk_test_log() { return callLog.c_str(); }
extern "C" __attribute__ ((visibility ("default"))) void vesk_test_clear_log()
{
    violations = 0;
    callLog.clear();
}
