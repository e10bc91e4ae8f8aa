/*
 * Loads a CLAP plugin from a shared library and runs stereo audio through it. clap_load opens the
 * library and creates the plugin, clap_activate sets the sample rate and buffers,
 * clap_process_audio feeds it in pieces that fit those buffers, and clap_unload takes everything
 * down in reverse. The ClapHandle owns the library, the plugin and the buffers, and its active and
 * processing flags decide which plugin calls are allowed at a given moment. Loading must come
 * first, and processing does nothing until an activation has succeeded.
 */
#include "ClapHostLayer.h"

#include "clap/ClapAbi.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace veskdaw
{
namespace
{
// The host offers no extensions, so a plugin gets null for whatever it asks, and the three
// requests below return without acting.
const void* hostGetExtension (const VeskClapHost*, const char*) { return nullptr; }
void hostRequestRestart (const VeskClapHost*) {}
void hostRequestProcess (const VeskClapHost*) {}
void hostRequestCallback (const VeskClapHost*) {}

// Plugins are given this record's address and may use it for as long as they live, so it must have
// static lifetime.
const VeskClapHost hostRecord { clapabi::hostVersion, nullptr, "VESK DAW", "VESK DAW", "https://vesk.invalid/daw", "1.0",
                                hostGetExtension, hostRequestRestart, hostRequestProcess, hostRequestCallback };

std::uint32_t noEvents (const VeskClapInputEvents*) { return 0; }
bool dropEvent (const VeskClapOutputEvents*, const VeskClapEventHeader*) { return true; }
// The count is zero, so a plugin has no index to fetch and the getter can stay null.
const VeskClapInputEvents inEvents { nullptr, noEvents, nullptr };
const VeskClapOutputEvents outEvents { nullptr, dropEvent };

void fail (char* err, std::size_t size, const char* text)
{
    // A caller may pass no buffer; otherwise snprintf cuts the text to fit and ends it with a
    // zero.
    if (err != nullptr && size > 0)
        std::snprintf (err, size, "%s", text);
}
} // namespace

ClapHandle* clap_load (const char* path, int index, char* err, std::size_t errSize)
{
    // RTLD_NOW makes unresolved symbols fail here and not later during audio, and RTLD_LOCAL keeps
    // the plugin's symbols from being used to resolve those of libraries loaded afterwards.
    void* lib = ::dlopen (path, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr)
    {
        const char* why = ::dlerror();
        char text[512];
        std::snprintf (text, sizeof (text), "dlopen failed: %s", why != nullptr ? why : "?");
        fail (err, errSize, text);
        return nullptr;
    }

    // The symbol is a data record holding function pointers, not a function to call.
    auto* entry = static_cast<const VeskClapPluginEntry*> (::dlsym (lib, clapabi::entrySymbol));
    if (entry == nullptr)
    {
        ::dlclose (lib);
        fail (err, errSize, "no clap_entry symbol");
        return nullptr;
    }
    // If init is absent or fails, deinit must not be called, so this path just closes the library.
    if (entry->init == nullptr || ! entry->init (path))
    {
        ::dlclose (lib);
        fail (err, errSize, "entry.init failed");
        return nullptr;
    }

    // For failures after entry init has succeeded. Here deinit is owed, and it must run before
    // dlclose because its code lives in the library.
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

    // An index outside the list falls back to the first plugin: with 3 plugins, both -1 and 5 give
    // 0.
    const std::uint32_t which = index >= 0 && (std::uint32_t) index < count ? (std::uint32_t) index : 0;
    const auto* desc = factory->get_plugin_descriptor != nullptr ? factory->get_plugin_descriptor (factory, which) : nullptr;
    if (desc == nullptr)
        return giveUp ("null descriptor");

    const auto* plugin = factory->create_plugin != nullptr ? factory->create_plugin (factory, &hostRecord, desc->id) : nullptr;
    if (plugin == nullptr)
        return giveUp ("create_plugin returned null");

    if (plugin->init == nullptr || ! plugin->init (plugin))
    {
        // A plugin that was created must be destroyed even when its init fails, and before giveUp
        // unloads its code.
        if (plugin->destroy != nullptr)
            plugin->destroy (plugin);
        return giveUp ("plugin.init failed");
    }

    auto* h = new ClapHandle();
    h->library = lib;
    h->entry = entry;
    h->plugin = plugin;
    const char* name = desc->name != nullptr ? desc->name : "";
    // The name is copied with its ending zero (the + 1), so clap_name can return the buffer as a C
    // string without relying on the plugin's memory.
    h->name.assign (name, name + std::strlen (name) + 1);
    return h;
}

bool clap_activate (ClapHandle* h, double sampleRate, int maxBlock)
{
    if (h == nullptr || h->plugin == nullptr)
        return false;
    auto* p = h->plugin;
    // CLAP allows activation only from the inactive state, and processing must stop before
    // deactivating. Running both steps first lets this be called again for a new rate or block
    // size.
    if (h->processing && p->stop_processing != nullptr)
        p->stop_processing (p);
    h->processing = false;
    if (h->active && p->deactivate != nullptr)
        p->deactivate (p);
    h->active = false;

    // A block size below 1 is replaced by 512.
    const int block = maxBlock < 1 ? 512 : maxBlock;
    if (p->activate == nullptr || ! p->activate (p, sampleRate, 1, (std::uint32_t) block))
        return false;
    h->active = true;
    // A plugin without start_processing counts as started. If it refuses, the handle is active but
    // not processing: this function still returns true, and audio passes through unchanged.
    h->processing = p->start_processing != nullptr ? p->start_processing (p) : true;
    h->maxFrames = (std::uint32_t) block;
    // The buffers are sized here so that processing needs no allocation.
    for (auto* v : { &h->inL, &h->inR, &h->outL, &h->outR })
        v->assign ((size_t) block, 0.0f);
    return true;
}

void clap_process_audio (ClapHandle* h, const float* inL, const float* inR, float* outL, float* outR, int n)
{
    // On these early returns the output buffers are left as the caller had them.
    if (h == nullptr || h->plugin == nullptr || n <= 0 || ! h->active)
        return;
    auto* p = h->plugin;
    // The plugin was promised at most maxFrames per call, so longer requests are split: 1200
    // frames with a limit of 512 run as 512, 512 and 176.
    const int piece = (int) std::max<std::uint32_t> (1, h->maxFrames);

    for (int done = 0; done < n;)
    {
        const int k = std::min (piece, n - done);
        // The plugin works on the handle's own buffers, which leaves the caller's input intact for
        // the error path below.
        std::copy_n (inL + done, k, h->inL.data());
        std::copy_n (inR + done, k, h->inR.data());

        float* inPtrs[2] = { h->inL.data(), h->inR.data() };
        float* outPtrs[2] = { h->outL.data(), h->outR.data() };
        const VeskClapAudioBuffer in { inPtrs, nullptr, 2, 0, 0 };
        VeskClapAudioBuffer out { outPtrs, nullptr, 2, 0, 0 };
        const VeskClapProcess proc { h->steadyTime, (std::uint32_t) k, nullptr, &in, &out, 1, 1, &inEvents, &outEvents };

        const VeskClapProcessStatus status = h->processing && p->process != nullptr ? p->process (p, &proc) : veskClapProcessError;
        // The running frame count advances on errors too, so the plugin's time keeps step with the
        // audio supplied.
        h->steadyTime += k;

        if (status == veskClapProcessError)
        {
            // When the plugin fails or is not processing, the input is passed through for this
            // piece instead of silence or stale output.
            std::copy_n (inL + done, k, outL + done);
            std::copy_n (inR + done, k, outR + done);
        }
        else
        {
            std::copy_n (h->outL.data(), k, outL + done);
            std::copy_n (h->outR.data(), k, outR + done);
        }
        done += k;
    }
}

const char* clap_name (const ClapHandle* h) { return h != nullptr && ! h->name.empty() ? h->name.data() : ""; }

void clap_unload (ClapHandle* h)
{
    if (h == nullptr)
        return;
    if (auto* p = h->plugin)
    {
        // The order is fixed by the plugin's states: stop processing, deactivate, destroy. Each of
        // the first two is skipped if its state was not reached.
        if (h->processing && p->stop_processing != nullptr)
            p->stop_processing (p);
        if (h->active && p->deactivate != nullptr)
            p->deactivate (p);
        if (p->destroy != nullptr)
            p->destroy (p);
    }
    // The entry is shut down after its plugin is gone and while the library is still mapped; after
    // dlclose its functions can no longer be called.
    if (h->entry != nullptr && h->entry->deinit != nullptr)
        h->entry->deinit();
    if (h->library != nullptr)
        ::dlclose (h->library);
    delete h;
}

} // namespace veskdaw
