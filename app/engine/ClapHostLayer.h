#pragma once
// The host layer under the CLAP effect: loads one plug-in of a CLAP binary,
// activates it, runs it as a stereo effect and unloads it. No MIDI or
// parameter events go to or come from the plug-in; the host answers no
// extension and ignores the plug-in's requests.
//
// Threads: load, activate and unload on the message thread while the plug-in
// is not processing; process on one audio thread. The layer does not check
// where a binary lives: ClapPlugin does that before it loads one.

#include <cstddef>
#include <cstdint>
#include <vector>

struct VeskClapPluginEntry;
struct VeskClapPlugin;

namespace veskdaw
{

struct ClapHandle
{
    void* library = nullptr;
    const VeskClapPluginEntry* entry = nullptr;
    const VeskClapPlugin* plugin = nullptr;
    std::vector<char> name;   // NUL-terminated
    bool active = false;
    bool processing = false;
    std::int64_t steadyTime = 0;
    std::uint32_t maxFrames = 0;   // the block the plug-in was activated for
    std::vector<float> inL, inR, outL, outR;
};

/** Loads plug-in `index` of the binary (the first when out of range). Null on
    failure, with the message in `err` (at most errSize bytes, NUL-terminated):
    "dlopen failed: ...", "no clap_entry symbol", "entry.init failed",
    "no plugin factory / zero plugins", "null descriptor",
    "create_plugin returned null" or "plugin.init failed". */
ClapHandle* clap_load (const char* path, int index, char* err, std::size_t errSize);

/** (Re)activates for a sample rate and a largest block (below 1: 512) and
    starts processing. True when the plug-in is active. */
bool clap_activate (ClapHandle*, double sampleRate, int maxBlock);

/** Runs n frames (n is split into pieces no longer than the activated block).
    A piece the plug-in reports as an error comes out as its input. Nothing
    happens without an active plug-in or for n <= 0. */
void clap_process_audio (ClapHandle*, const float* inL, const float* inR, float* outL, float* outR, int n);

/** The plug-in's name ("" without a handle). */
const char* clap_name (const ClapHandle*);

/** Stops, deactivates, destroys, deinitialises the entry and closes the binary. */
void clap_unload (ClapHandle*);

} // namespace veskdaw
