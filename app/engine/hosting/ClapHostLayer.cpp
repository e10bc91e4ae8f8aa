/*
 * Loads one plug-in from a CLAP binary, feeds it stereo audio in pieces and passes parameter
 * values to it. clap_load builds the ClapHandle that the other functions work on; clap_activate
 * reads the ports and lays out the channel buffers that clap_process_audio copies through.
 * Parameter values wait in pending slots until gatherEvents moves them into the event list, for a
 * flush or for the next processed block. The flags active and processing decide which calls the
 * plug-in may get, so they must follow its real state.
 */
#include "ClapHostLayer.h"

#include "clap/ClapAbi.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace veskdaw
{
namespace
{
// The host's extensions: a plug-in may call them without checking, so each is
// there, and each does nothing (latency is read again at every activation;
// parameters are pushed by the host, never rescanned).
void latencyChanged (const VeskClapHost*) {}
void paramsRescan (const VeskClapHost*, std::uint32_t) {}
void paramsClear (const VeskClapHost*, std::uint32_t, std::uint32_t) {}
void paramsRequestFlush (const VeskClapHost*) {}
bool portsRescanSupported (const VeskClapHost*, std::uint32_t) { return false; }
void portsRescan (const VeskClapHost*, std::uint32_t) {}
void stateDirty (const VeskClapHost*) {}
const VeskClapHostLatency hostLatency { latencyChanged };
const VeskClapHostParams hostParams { paramsRescan, paramsClear, paramsRequestFlush };
const VeskClapHostAudioPorts hostAudioPorts { portsRescanSupported, portsRescan };
const VeskClapHostState hostState { stateDirty };

// Ids are compared as text because the plug-in passes its own copy of the string. The records have
// static storage, so a plug-in may keep the pointer it gets.
const void* hostGetExtension (const VeskClapHost*, const char* id)
{
    if (id == nullptr)
        return nullptr;
    if (std::strcmp (id, clapabi::latencyId) == 0)
        return &hostLatency;
    if (std::strcmp (id, clapabi::paramsId) == 0)
        return &hostParams;
    if (std::strcmp (id, clapabi::audioPortsId) == 0)
        return &hostAudioPorts;
    if (std::strcmp (id, clapabi::stateId) == 0)
        return &hostState;
    return nullptr;
}
void hostRequestRestart (const VeskClapHost*) {}
void hostRequestProcess (const VeskClapHost*) {}
void hostRequestCallback (const VeskClapHost*) {}

// The callbacks ignore the host pointer, so the host data can be null and one record serves each
// load. It must outlive the plug-ins, which keep its address.
const VeskClapHost hostRecord { clapabi::hostVersion, nullptr, "VESK DAW", "VESK DAW", "https://vesk.invalid/daw", "1.0",
                                hostGetExtension, hostRequestRestart, hostRequestProcess, hostRequestCallback };

// True tells the plug-in that its output event was taken; false would mean that it could not be
// stored.
bool dropEvent (const VeskClapOutputEvents*, const VeskClapEventHeader*) { return true; }
const VeskClapOutputEvents outEvents { nullptr, dropEvent };

void readParams (ClapHandle& h);

void fail (char* err, std::size_t size, const char* text)
{
    if (err != nullptr && size > 0)
        std::snprintf (err, size, "%s", text);
}
} // namespace

// Each failure undoes just what was done so far: before entry->init succeeds only the library is
// closed, after it giveUp also calls deinit. The handle is allocated last, so no failure path has
// to free it.
ClapHandle* clap_load (const char* path, int index, char* err, std::size_t errSize)
{
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call. RTLD_LOCAL keeps
    // the binary's symbols away from libraries loaded after it.
    void* lib = ::dlopen (path, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr)
    {
        const char* why = ::dlerror();
        char text[512];
        std::snprintf (text, sizeof (text), "dlopen failed: %s", why != nullptr ? why : "?");
        fail (err, errSize, text);
        return nullptr;
    }

    auto* entry = static_cast<const VeskClapPluginEntry*> (::dlsym (lib, clapabi::entrySymbol));
    if (entry == nullptr)
    {
        ::dlclose (lib);
        fail (err, errSize, "no clap_entry symbol");
        return nullptr;
    }
    if (entry->init == nullptr || ! entry->init (path))
    {
        ::dlclose (lib);
        fail (err, errSize, "entry.init failed");
        return nullptr;
    }

    auto giveUp = [&] (const char* text) -> ClapHandle* {
        if (entry->deinit != nullptr)
            entry->deinit();
        ::dlclose (lib);
        fail (err, errSize, text);
        return nullptr;
    };

    auto* factory = entry->get_factory != nullptr
                        ? static_cast<const VeskClapPluginFactory*> (entry->get_factory (clapabi::pluginFactoryId))
                        : nullptr;
    const std::uint32_t count = factory != nullptr && factory->get_plugin_count != nullptr ? factory->get_plugin_count (factory) : 0;
    if (factory == nullptr || count == 0)
        return giveUp ("no plugin factory / zero plugins");

    // With a count of 3, index 2 gives 2, while 3 and -1 give 0. The sign is tested before the
    // cast, which would make -1 huge.
    const std::uint32_t which = index >= 0 && (std::uint32_t) index < count ? (std::uint32_t) index : 0;
    const auto* desc = factory->get_plugin_descriptor != nullptr ? factory->get_plugin_descriptor (factory, which) : nullptr;
    if (desc == nullptr)
        return giveUp ("null descriptor");

    const auto* plugin = factory->create_plugin != nullptr ? factory->create_plugin (factory, &hostRecord, desc->id) : nullptr;
    if (plugin == nullptr)
        return giveUp ("create_plugin returned null");

    // A plug-in whose init failed must still be destroyed, and before giveUp, since destroy is
    // code in the library that giveUp closes.
    if (plugin->init == nullptr || ! plugin->init (plugin))
    {
        if (plugin->destroy != nullptr)
            plugin->destroy (plugin);
        return giveUp ("plugin.init failed");
    }

    auto* h = new ClapHandle();
    h->library = lib;
    h->entry = entry;
    h->plugin = plugin;
    const char* name = desc->name != nullptr ? desc->name : "";
    // The + 1 copies the terminator too, so that clap_name can hand out data() as a C string.
    h->name.assign (name, name + std::strlen (name) + 1);
    readParams (*h);
    return h;
}

namespace
{
// letters and digits, lower case: how parameter names are compared
std::string nameKey (const char* text)
{
    std::string k;
    for (const char* c = text; c != nullptr && *c != 0; ++c)
        if (std::isalnum ((unsigned char) *c))
            k += (char) std::tolower ((unsigned char) *c);
    return k;
}

// Returns a place in paramList, not a CLAP id. The exact pass covers the whole list first: with
// "Gain Trim" at 0 and "Gain" at 1, "gain" finds 1, while "trim" finds 0 in the second pass. An
// empty key is refused because find would match it in the first name.
int findParam (const ClapHandle* h, const char* name)
{
    const auto key = nameKey (name);
    if (h == nullptr || key.empty())
        return -1;
    for (size_t i = 0; i < h->paramList.size(); ++i)
        if (nameKey (h->paramList[i].name.c_str()) == key)
            return (int) i;
    for (size_t i = 0; i < h->paramList.size(); ++i)
        if (nameKey (h->paramList[i].name.c_str()).find (key) != std::string::npos)
            return (int) i;
    return -1;
}

// Without count and get_info the extension is dropped; the null params pointer then turns away
// set, get and flush, so pending may stay null.
void readParams (ClapHandle& h)
{
    auto* p = h.plugin;
    h.params = p->get_extension != nullptr ? static_cast<const VeskClapPluginParams*> (p->get_extension (p, clapabi::paramsId))
                                           : nullptr;
    if (h.params == nullptr || h.params->count == nullptr || h.params->get_info == nullptr)
    {
        h.params = nullptr;
        return;
    }
    const std::uint32_t count = h.params->count (p);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        VeskClapParamInfo info {};
        // A parameter that can't be read is left out, so a place in paramList can differ from the
        // plug-in's index; later calls go by id.
        if (! h.params->get_info (p, i, &info))
            continue;
        info.name[sizeof (info.name) - 1] = 0;
        h.paramList.push_back ({ info.id, info.cookie, info.name, info.min_value, info.max_value });
    }
    // Allocated once the list is complete, because a growing vector could not move atomics. events
    // gets the same size, one per parameter at most, so gatherEvents never allocates.
    h.pending.reset (new ClapHandle::Pending[h.paramList.size()]);
    h.events.assign (h.paramList.size(), VeskClapEventParamValue {});
}

// The events of a block: the pending parameter values gathered in `events`.
std::uint32_t blockEventCount (const VeskClapInputEvents* list)
{
    return static_cast<const ClapHandle*> (list->ctx)->eventCount;
}
const VeskClapEventHeader* blockEvent (const VeskClapInputEvents* list, std::uint32_t i)
{
    auto* h = static_cast<const ClapHandle*> (list->ctx);
    return i < h->eventCount ? &h->events[i].header : nullptr;
}

// Moves every pending value into the event list (audio or main thread, never both).
void gatherEvents (ClapHandle& h)
{
    h.eventCount = 0;
    // The flag is cleared before the value is read, while clap_set_param_at writes the value
    // before the flag. A value set in between is read here or still flagged for the next block: it
    // may go out twice but is not lost.
    for (size_t i = 0; i < h.paramList.size(); ++i)
        if (h.pending[i].dirty.exchange (false))
        {
            auto& e = h.events[h.eventCount++];
            e.header = { (std::uint32_t) sizeof (VeskClapEventParamValue), 0, clapabi::coreEventSpace,
                         clapabi::eventParamValue, 0 };
            e.param_id = h.paramList[i].id;
            e.cookie = h.paramList[i].cookie;
            // The wildcard in these four fields addresses the parameter as a whole, not one note.
            e.note_id = clapabi::anyNote;
            e.port_index = (std::int16_t) clapabi::anyNote;
            e.channel = (std::int16_t) clapabi::anyNote;
            e.key = (std::int16_t) clapabi::anyNote;
            e.value = h.pending[i].value.load();
        }
}

// Inactive only: hands the pending values over through flush, no processing.
void flushInactive (ClapHandle& h)
{
    // While active the slots stay dirty for the next processed block, and flush can't run beside
    // process, which CLAP forbids.
    if (h.params == nullptr || h.params->flush == nullptr || h.active)
        return;
    gatherEvents (h);
    if (h.eventCount == 0)
        return;
    const VeskClapInputEvents in { &h, blockEventCount, blockEvent };
    h.params->flush (h.plugin, &in, &outEvents);
    h.eventCount = 0;
}

std::vector<ClapPort> readPorts (const VeskClapPlugin* p, const VeskClapPluginAudioPorts* ext, bool input)
{
    std::vector<ClapPort> ports;
    if (ext == nullptr)
        return { ClapPort { 2, true } };
    const std::uint32_t count = ext->count != nullptr ? ext->count (p, input) : 0;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        VeskClapAudioPortInfo info {};
        // A port that can't be read stays in the list with no channels, so the count and order of
        // ports still match the plug-in's.
        if (ext->get == nullptr || ! ext->get (p, i, input, &info))
            info.channel_count = 0;
        ports.push_back ({ info.channel_count, (info.flags & veskClapAudioPortIsMain) != 0 });
    }
    return ports;
}

// The main port, else the first port with channels; -1 when none.
int pickMain (const std::vector<ClapPort>& ports)
{
    // Flagged ports without channels are passed over, so a chosen port has at least one channel;
    // clap_process_audio relies on that.
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i].main && ports[i].channels > 0)
            return (int) i;
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i].channels > 0)
            return (int) i;
    return -1;
}

// The ports' channels lie one after another: ports of 2 and 1 channels give 3 buffers and 4
// pointers, the ports starting at 0 and 2. The buffer records point into ptrs, and ptrs into data,
// so resizing one means rebuilding them all.
void layOut (const std::vector<ClapPort>& ports, std::vector<std::vector<float>>& data, std::vector<float*>& ptrs,
             std::vector<VeskClapAudioBuffer>& bufs, std::uint32_t frames)
{
    std::size_t channels = 0;
    for (auto& port : ports)
        channels += port.channels;
    data.assign (channels, std::vector<float> (frames, 0.0f));
    ptrs.assign (channels + 1, nullptr);   // one more, so no port points past the end
    for (size_t c = 0; c < channels; ++c)
        ptrs[c] = data[c].data();
    bufs.clear();
    std::size_t first = 0;
    for (auto& port : ports)
    {
        bufs.push_back ({ ptrs.data() + first, nullptr, port.channels, 0, 0 });
        first += port.channels;
    }
}

// One bit per channel: 2 channels give 3, 6 give 63. From 64 up it is all ones, because shifting
// by 64 is undefined.
std::uint64_t allChannels (std::uint32_t n) { return n >= 64 ? ~std::uint64_t (0) : (std::uint64_t (1) << n) - 1; }
} // namespace

bool clap_activate (ClapHandle* h, double sampleRate, int maxBlock)
{
    if (h == nullptr || h->plugin == nullptr)
        return false;
    // Clears active, without which flushInactive below would return at once and a failed
    // activation would leave the handle marked active.
    clap_deactivate (h);
    auto* p = h->plugin;

    const int block = maxBlock < 1 ? 512 : maxBlock;
    const auto* ports = p->get_extension != nullptr
                            ? static_cast<const VeskClapPluginAudioPorts*> (p->get_extension (p, clapabi::audioPortsId))
                            : nullptr;
    h->inPorts = readPorts (p, ports, true);
    h->outPorts = readPorts (p, ports, false);
    h->mainIn = pickMain (h->inPorts);
    h->mainOut = pickMain (h->outPorts);
    h->maxFrames = (std::uint32_t) block;
    layOut (h->inPorts, h->inData, h->inPtrs, h->inBufs, h->maxFrames);
    layOut (h->outPorts, h->outData, h->outPtrs, h->outBufs, h->maxFrames);

    flushInactive (*h);
    // The 1 is the smallest block promised: the last piece in clap_process_audio can have any
    // length from 1 to block.
    if (p->activate == nullptr || ! p->activate (p, sampleRate, 1, (std::uint32_t) block))
        return false;
    h->active = true;
    h->processing = false;
    h->startFailed = false;
    const auto* latency = p->get_extension != nullptr
                              ? static_cast<const VeskClapPluginLatency*> (p->get_extension (p, clapabi::latencyId))
                              : nullptr;
    h->latency = latency != nullptr && latency->get != nullptr ? latency->get (p) : 0;
    return true;
}

// The flags make a repeated call do nothing, so clap_activate and clap_unload call it in any
// state.
void clap_deactivate (ClapHandle* h)
{
    if (h == nullptr || h->plugin == nullptr)
        return;
    auto* p = h->plugin;
    if (h->processing && p->stop_processing != nullptr)
        p->stop_processing (p);
    h->processing = false;
    if (h->active && p->deactivate != nullptr)
        p->deactivate (p);
    h->active = false;
}

// With n = 1200 and maxFrames 512 the pieces are 512, 512 and 176. All four channel pointers must
// be valid, even for mono material.
void clap_process_audio (ClapHandle* h, const float* inL, const float* inR, float* outL, float* outR, int n)
{
    if (h == nullptr || h->plugin == nullptr || n <= 0 || ! h->active)
        return;
    auto* p = h->plugin;
    if (! h->processing && ! h->startFailed)
    {
        // CLAP wants this call on the audio thread, so it is made here and not in clap_activate. A
        // plug-in without the function counts as started. After a refusal each piece gets the
        // error status and passes its input through.
        h->processing = p->start_processing == nullptr || p->start_processing (p);
        h->startFailed = ! h->processing;
    }
    const int piece = (int) std::max<std::uint32_t> (1, h->maxFrames);
    const VeskClapInputEvents in { h, blockEventCount, blockEvent };

    for (int done = 0; done < n;)
    {
        const int k = std::min (piece, n - done);

        // inputs: the track's stereo into the main port, silence elsewhere
        std::size_t first = 0;
        for (size_t port = 0; port < h->inPorts.size(); ++port)
        {
            const auto channels = h->inPorts[port].channels;
            auto& buf = h->inBufs[port];
            if ((int) port == h->mainIn)
            {
                // Left 0.6 and right 0.2 give 0.4. Otherwise there are at least two channels,
                // since pickMain skips empty ports, so first + 1 exists.
                if (channels == 1)
                    for (int i = 0; i < k; ++i)
                        h->inData[first][(size_t) i] = 0.5f * (inL[done + i] + inR[done + i]);
                else
                {
                    std::copy_n (inL + done, k, h->inData[first].data());
                    std::copy_n (inR + done, k, h->inData[first + 1].data());
                }
                for (std::uint32_t c = 2; c < channels; ++c)
                    std::fill_n (h->inData[first + c].data(), k, 0.0f);
                // Marks only the silent channels: for 6 channels, 63 without its two lowest bits
                // is 60.
                buf.constant_mask = channels > 2 ? allChannels (channels) & ~std::uint64_t (3) : 0;
            }
            else
            {
                for (std::uint32_t c = 0; c < channels; ++c)
                    std::fill_n (h->inData[first + c].data(), k, 0.0f);
                buf.constant_mask = allChannels (channels);
            }
            first += channels;
        }
        // The plug-in may set these bits to mark constant output, so those of the previous piece
        // are cleared first.
        for (auto& buf : h->outBufs)
            buf.constant_mask = 0;

        // Values are gathered once per call and go out with its first piece; later pieces get an
        // empty list.
        if (done == 0)
            gatherEvents (*h);
        else
            h->eventCount = 0;

        const VeskClapProcess proc { h->steadyTime,
                                     (std::uint32_t) k,
                                     nullptr,
                                     h->inBufs.data(),
                                     h->outBufs.data(),
                                     (std::uint32_t) h->inBufs.size(),
                                     (std::uint32_t) h->outBufs.size(),
                                     &in,
                                     &outEvents };

        const VeskClapProcessStatus status = h->processing && p->process != nullptr ? p->process (p, &proc) : veskClapProcessError;
        h->steadyTime += k;
        h->eventCount = 0;

        if (status == veskClapProcessError || h->mainOut < 0)
        {
            std::copy_n (inL + done, k, outL + done);
            std::copy_n (inR + done, k, outR + done);
        }
        else
        {
            std::size_t at = 0;
            // Finds the main port's first channel as layOut placed it: for ports of 2, 1 and 2
            // channels with mainOut 2, at is 3.
            for (int port = 0; port < h->mainOut; ++port)
                at += h->outPorts[(size_t) port].channels;
            const bool mono = h->outPorts[(size_t) h->mainOut].channels == 1;
            std::copy_n (h->outData[at].data(), k, outL + done);
            std::copy_n (h->outData[mono ? at : at + 1].data(), k, outR + done);
        }
        done += k;
    }
}

bool clap_set_param_at (ClapHandle* h, std::size_t i, double value)
{
    if (h == nullptr || h->params == nullptr || i >= h->paramList.size())
        return false;
    const auto& info = h->paramList[i];
    // The ends are sorted first, so a range given as 1 to 0 still limits 1.5 to 1.
    const double v = std::min (std::max (value, std::min (info.minValue, info.maxValue)), std::max (info.minValue, info.maxValue));
    // Value before flag: gatherEvents takes the flag as word that the value is there.
    h->pending[i].value.store (v);
    h->pending[i].dirty.store (true);
    flushInactive (*h);
    return true;
}

// Asks the plug-in itself, so a value still waiting in its pending slot doesn't show here yet.
bool clap_get_param_at (const ClapHandle* h, std::size_t i, double* value)
{
    if (h == nullptr || h->params == nullptr || h->params->get_value == nullptr || value == nullptr || i >= h->paramList.size())
        return false;
    return h->params->get_value (h->plugin, h->paramList[i].id, value);
}

bool clap_set_param (ClapHandle* h, const char* name, double value)
{
    const int i = findParam (h, name);
    return i >= 0 && clap_set_param_at (h, (std::size_t) i, value);
}

bool clap_get_param (const ClapHandle* h, const char* name, double* value)
{
    const int i = findParam (h, name);
    return i >= 0 && clap_get_param_at (h, (std::size_t) i, value);
}

const char* clap_name (const ClapHandle* h) { return h != nullptr && ! h->name.empty() ? h->name.data() : ""; }

void clap_unload (ClapHandle* h)
{
    if (h == nullptr)
        return;
    // The order matters: destroy needs a deactivated plug-in, deinit follows once the plug-in is
    // gone, and dlclose comes last because the earlier calls run code in the library.
    clap_deactivate (h);
    if (auto* p = h->plugin)
        if (p->destroy != nullptr)
            p->destroy (p);
    if (h->entry != nullptr && h->entry->deinit != nullptr)
        h->entry->deinit();
    if (h->library != nullptr)
        ::dlclose (h->library);
    delete h;
}

} // namespace veskdaw
