#pragma once
// The host layer under the CLAP effect: loads one plug-in of a CLAP binary,
// activates it, runs it as a stereo effect and unloads it.
//
// Audio ports: the plug-in's ports are read (its "clap.audio-ports"
// extension) while it is inactive, and the track's stereo is adapted to them:
//   - main input of 2 or more channels: left and right (further channels silent);
//     of 1 channel: the mono sum (left + right) / 2, so both sides are heard;
//   - main output of 2 or more channels: its first two; of 1 channel: that
//     channel to both sides;
//   - every other input port (a side-chain) gets silence, marked constant;
//     every other output port is run and dropped;
//   - no output port at all: the input passes as the wet signal.
// A plug-in without the extension is taken as one stereo port each way.
//
// ABI order: load, read the ports and flush parameters while inactive
// (main thread); activate (main thread); start processing on the thread that
// processes, at its first block; stop processing and deactivate before the
// plug-in is reactivated or destroyed (main thread, once nothing renders it).
//
// Parameters (the plug-in's "clap.params" extension) are set by name: while
// the plug-in is inactive the value goes at once through the extension's
// flush, with no processing; while it is active the value is kept in an
// atomic slot and goes as an event with the next processed block.
//
// The host answers the latency, params, audio-ports and state extensions with
// records that do nothing (plug-ins call some of them unchecked) and ignores
// the plug-in's requests; a plug-in's latency is read at activation.
//
// Threads: load, activate, deactivate and unload on the message thread while
// the plug-in is not processing; process on one audio thread at a time. The
// layer does not check where a binary lives: ClapPlugin does that.

#include "clap/ClapAbi.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veskdaw
{

struct ClapPort
{
    std::uint32_t channels = 2;
    bool main = true;
};

struct ClapParam
{
    std::uint32_t id = 0;
    void* cookie = nullptr;
    std::string name;
    double minValue = 0.0, maxValue = 1.0;
};

struct ClapHandle
{
    void* library = nullptr;
    const VeskClapPluginEntry* entry = nullptr;
    const VeskClapPlugin* plugin = nullptr;
    std::vector<char> name;   // NUL-terminated
    bool active = false;
    bool processing = false;
    bool startFailed = false;  // start_processing said no: not retried until reactivated
    std::int64_t steadyTime = 0;
    std::uint32_t maxFrames = 0;   // the block the plug-in was activated for
    std::uint32_t latency = 0;     // in samples, as the plug-in said at its last activation

    // ports as read at the last activation, and where the track's stereo goes
    std::vector<ClapPort> inPorts, outPorts;
    int mainIn = -1, mainOut = -1;
    std::vector<std::vector<float>> inData, outData;   // one per channel, ports in order
    std::vector<float*> inPtrs, outPtrs;
    std::vector<VeskClapAudioBuffer> inBufs, outBufs;

    // parameters: the list read at load, and one pending slot each
    const VeskClapPluginParams* params = nullptr;
    std::vector<ClapParam> paramList;
    struct Pending
    {
        std::atomic<double> value { 0.0 };
        std::atomic<bool> dirty { false };
    };
    std::unique_ptr<Pending[]> pending;
    std::vector<VeskClapEventParamValue> events;   // audio thread: this block's events
    std::uint32_t eventCount = 0;
};

/** Loads plug-in `index` of the binary (the first when out of range). Null on
    failure, with the message in `err` (at most errSize bytes, NUL-terminated):
    "dlopen failed: ...", "no clap_entry symbol", "entry.init failed",
    "no plugin factory / zero plugins", "null descriptor",
    "create_plugin returned null" or "plugin.init failed". */
ClapHandle* clap_load (const char* path, int index, char* err, std::size_t errSize);

/** (Re)activates for a sample rate and a largest block (below 1: 512): stops
    and deactivates first when needed, reads the audio ports, flushes pending
    parameter values, activates. Processing starts at the first processed
    block. True when the plug-in is active. */
bool clap_activate (ClapHandle*, double sampleRate, int maxBlock);

/** Stops processing and deactivates (message thread, nothing rendering). */
void clap_deactivate (ClapHandle*);

/** Runs n frames (n is split into pieces no longer than the activated block).
    A piece the plug-in reports as an error comes out as its input. Nothing
    happens without an active plug-in or for n <= 0. */
void clap_process_audio (ClapHandle*, const float* inL, const float* inR, float* outL, float* outR, int n);

/** Sets the first parameter whose name (letters and digits, ignoring case)
    equals, else contains, `name`, to `value` limited to its range. False when
    the plug-in has no such parameter. */
bool clap_set_param (ClapHandle*, const char* name, double value);

/** The plug-in's current value of the parameter found as by clap_set_param. */
bool clap_get_param (const ClapHandle*, const char* name, double* value);

/** The same by place in the handle's paramList (no name lookup, nothing
    allocated: fit for the audio thread while the plug-in is active). */
bool clap_set_param_at (ClapHandle*, std::size_t index, double value);
bool clap_get_param_at (const ClapHandle*, std::size_t index, double* value);

/** The plug-in's name ("" without a handle). */
const char* clap_name (const ClapHandle*);

/** Stops, deactivates, destroys, deinitialises the entry and closes the binary. */
void clap_unload (ClapHandle*);

} // namespace veskdaw
