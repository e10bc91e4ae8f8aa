// A small CLAP binary for the host tests, built on the host's own ABI
// declarations. Three plug-ins:
//   0 "Vesk Test Gain":  output = input x 0.5; reports an error for a block
//                        longer than it was activated for
//   1 "Vesk Test Probe": left = activation rate / 100000, right = largest
//                        block / 10000 (shows what activate was given)
//   2 "Vesk Test Error": every process call reports an error
// VESK_CLAP_TEST_MODE, read by the entry's init, makes a load step fail:
// "entryfail", "zero", "nulldesc", "nullcreate", "initfail", "activatefail".
// The host must call itself "VESK DAW", or create_plugin returns null.

#include <engine/clap/ClapAbi.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
std::string mode;

struct Instance
{
    VeskClapPlugin clap {};
    int kind = 0;
    double rate = 0.0;
    std::uint32_t maxFrames = 0;
};

const char* const noFeatures[] = { nullptr };
const VeskClapPluginDescriptor descriptors[3] = {
    { { 1, 2, 0 }, "vesk.test.gain", "Vesk Test Gain", "VESK", "", "", "", "1.0", "", noFeatures },
    { { 1, 2, 0 }, "vesk.test.probe", "Vesk Test Probe", "VESK", "", "", "", "1.0", "", noFeatures },
    { { 1, 2, 0 }, "vesk.test.error", "Vesk Test Error", "VESK", "", "", "", "1.0", "", noFeatures },
};

Instance& self (const VeskClapPlugin* p) { return *static_cast<Instance*> (p->plugin_data); }

bool pInit (const VeskClapPlugin*) { return mode != "initfail"; }
void pDestroy (const VeskClapPlugin* p) { delete &self (p); }
bool pActivate (const VeskClapPlugin* p, double rate, std::uint32_t, std::uint32_t maxFrames)
{
    if (mode == "activatefail")
        return false;
    self (p).rate = rate;
    self (p).maxFrames = maxFrames;
    return true;
}
void pDeactivate (const VeskClapPlugin*) {}
bool pStart (const VeskClapPlugin*) { return true; }
void pStop (const VeskClapPlugin*) {}
void pReset (const VeskClapPlugin*) {}
const void* pExtension (const VeskClapPlugin*, const char*) { return nullptr; }
void pMainThread (const VeskClapPlugin*) {}

VeskClapProcessStatus pProcess (const VeskClapPlugin* p, const VeskClapProcess* proc)
{
    auto& s = self (p);
    if (s.kind == 2 || proc->frames_count > s.maxFrames || proc->audio_inputs_count != 1 || proc->audio_outputs_count != 1)
        return veskClapProcessError;
    const auto& in = proc->audio_inputs[0];
    auto& out = proc->audio_outputs[0];
    for (std::uint32_t ch = 0; ch < 2; ++ch)
        for (std::uint32_t i = 0; i < proc->frames_count; ++i)
        {
            if (s.kind == 0)
                out.data32[ch][i] = in.data32[ch][i] * 0.5f;
            else
                out.data32[ch][i] = ch == 0 ? (float) (s.rate / 100000.0) : (float) s.maxFrames / 10000.0f;
        }
    return veskClapProcessContinue;
}

std::uint32_t fCount (const VeskClapPluginFactory*) { return mode == "zero" ? 0u : 3u; }
const VeskClapPluginDescriptor* fDescriptor (const VeskClapPluginFactory*, std::uint32_t i)
{
    return mode == "nulldesc" || i >= 3 ? nullptr : &descriptors[i];
}
const VeskClapPlugin* fCreate (const VeskClapPluginFactory*, const VeskClapHost* host, const char* id)
{
    if (mode == "nullcreate" || host == nullptr || host->name == nullptr || std::strcmp (host->name, "VESK DAW") != 0)
        return nullptr;
    for (int k = 0; k < 3; ++k)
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
    return mode != "entryfail";
}
void eDeinit() {}
const void* eFactory (const char* id) { return std::strcmp (id, "clap.plugin-factory") == 0 ? &factory : nullptr; }
} // namespace

extern "C" __attribute__ ((visibility ("default"))) const VeskClapPluginEntry clap_entry { { 1, 2, 0 }, eInit, eDeinit, eFactory };
