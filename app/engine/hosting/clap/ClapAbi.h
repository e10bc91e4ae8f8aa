/*
 * Declares the records through which a host and a CLAP binary call each other. Control starts at
 * the exported entry, whose factory describes the plug-ins and creates one by id; the host passes
 * its own record in and receives the plug-in's table of functions. Further tables are fetched by
 * extension id, and each audio block travels in one process record that points to buffers and
 * event lists. Separately built binaries read these bytes, so member order and widths must not
 * change.
 */
#pragma once
// The part of the CLAP plug-in ABI (1.x) that the CLAP host uses, declared
// here from the ABI's documented layout: plain C structs of function
// pointers, laid out in the documented member order, C calling convention.
// Only what the host calls or hands over is declared: the entry, factory,
// plug-in and process records, the audio-ports and params extensions and the
// parameter value event; other extensions, events and the transport are
// opaque.

#include <cstdint>

extern "C"
{
    struct VeskClapVersion
    {
        std::uint32_t major;
        std::uint32_t minor;
        std::uint32_t revision;
    };

    struct VeskClapHost;
    struct VeskClapPlugin;
    struct VeskClapProcess;
    struct VeskClapEventTransport;   // never handed over (null)

    /** The exported symbol "clap_entry" is one of these. */
    struct VeskClapPluginEntry
    {
        VeskClapVersion clap_version;
        // Must succeed before get_factory is used; deinit comes after the last use of anything the
        // binary provided.
        bool (*init) (const char* plugin_path);
        void (*deinit) ();
        // The result is untyped: the id asked for decides which struct it is cast to, and null
        // means the factory is not offered.
        const void* (*get_factory) (const char* factory_id);
    };

    struct VeskClapPluginDescriptor
    {
        VeskClapVersion clap_version;
        const char* id;
        const char* name;
        const char* vendor;
        const char* url;
        const char* manual_url;
        const char* support_url;
        const char* version;
        const char* description;
        // An array of strings ended by a null pointer; there is no count.
        const char* const* features;
    };

    /** The factory behind the id "clap.plugin-factory". */
    struct VeskClapPluginFactory
    {
        std::uint32_t (*get_plugin_count) (const VeskClapPluginFactory*);
        const VeskClapPluginDescriptor* (*get_plugin_descriptor) (const VeskClapPluginFactory*, std::uint32_t index);
        // The plug-in keeps the host pointer, so that record must outlive it. The new plug-in
        // needs its init before other use and is freed through its own destroy, not by the host's
        // allocator.
        const VeskClapPlugin* (*create_plugin) (const VeskClapPluginFactory*, const VeskClapHost*, const char* plugin_id);
    };

    struct VeskClapHost
    {
        VeskClapVersion clap_version;
        // Belongs to the host: callbacks receive only the VeskClapHost pointer, and the host finds
        // its own object through this member.
        void* host_data;
        const char* name;
        const char* vendor;
        const char* url;
        const char* version;
        const void* (*get_extension) (const VeskClapHost*, const char* extension_id);
        void (*request_restart) (const VeskClapHost*);
        void (*request_process) (const VeskClapHost*);
        // Asks for a later on_main_thread call and may come from any thread, so the host must not
        // run the callback on the spot.
        void (*request_callback) (const VeskClapHost*);
    };

    using VeskClapProcessStatus = std::int32_t;
    enum : std::int32_t
    {
        veskClapProcessError = 0,
        veskClapProcessContinue = 1,
        veskClapProcessContinueIfNotQuiet = 2,
        veskClapProcessTail = 3,
        veskClapProcessSleep = 4
    };

    // The calls nest: init, activate, start_processing, process for each block, stop_processing,
    // deactivate, destroy. Activation belongs to the main thread, processing to the audio thread.
    struct VeskClapPlugin
    {
        const VeskClapPluginDescriptor* desc;
        void* plugin_data;
        bool (*init) (const VeskClapPlugin*);
        void (*destroy) (const VeskClapPlugin*);
        // Later blocks must have a frame count within these two limits, since the plug-in may size
        // its buffers from them.
        bool (*activate) (const VeskClapPlugin*, double sample_rate, std::uint32_t min_frames_count,
                          std::uint32_t max_frames_count);
        void (*deactivate) (const VeskClapPlugin*);
        bool (*start_processing) (const VeskClapPlugin*);
        void (*stop_processing) (const VeskClapPlugin*);
        void (*reset) (const VeskClapPlugin*);
        VeskClapProcessStatus (*process) (const VeskClapPlugin*, const VeskClapProcess*);
        const void* (*get_extension) (const VeskClapPlugin*, const char* id);
        void (*on_main_thread) (const VeskClapPlugin*);
    };

    struct VeskClapAudioBuffer
    {
        // One pointer per channel, each to frames_count samples: a stereo port has two. data64 is
        // the double precision alternative, and the one not in use may be null.
        float** data32;
        double** data64;
        std::uint32_t channel_count;
        std::uint32_t latency;
        // Bit n says that channel n holds one value for the whole block, so 3 marks channels 0 and
        // 1. It is a hint: the samples must still be filled in.
        std::uint64_t constant_mask;
    };

    struct VeskClapEventHeader
    {
        // Counts the whole event, header included, so a reader can copy or skip a type it does not
        // know.
        std::uint32_t size;
        // Sample offset within the block; a list must be ordered by it.
        std::uint32_t time;
        // Gives type its meaning: 5 is a parameter value only in the core space.
        std::uint16_t space_id;
        std::uint16_t type;
        std::uint32_t flags;
    };

    // The plug-in pulls events through these functions, which receive the list itself and reach
    // the host's storage through ctx.
    struct VeskClapInputEvents
    {
        void* ctx;
        std::uint32_t (*size) (const VeskClapInputEvents*);
        const VeskClapEventHeader* (*get) (const VeskClapInputEvents*, std::uint32_t index);
    };

    struct VeskClapOutputEvents
    {
        void* ctx;
        // The receiver must copy the event, because the sender may reuse its memory after the
        // call; false means it was not taken.
        bool (*try_push) (const VeskClapOutputEvents*, const VeskClapEventHeader*);
    };

    /** The plug-in's "clap.audio-ports" extension: its audio ports, read
        while it is inactive (main thread). */
    enum : std::uint32_t
    {
        veskClapAudioPortIsMain = 1u << 0
    };
    struct VeskClapAudioPortInfo
    {
        std::uint32_t id;
        char name[256];
        std::uint32_t flags;
        std::uint32_t channel_count;
        const char* port_type;
        // The id of the opposite port that may share the same buffer, or the largest 32-bit value
        // when there is none.
        std::uint32_t in_place_pair;
    };
    struct VeskClapPluginAudioPorts
    {
        std::uint32_t (*count) (const VeskClapPlugin*, bool is_input);
        bool (*get) (const VeskClapPlugin*, std::uint32_t index, bool is_input, VeskClapAudioPortInfo* info);
    };

    /** The plug-in's "clap.params" extension. */
    struct VeskClapParamInfo
    {
        // Stays the same for a parameter, while its index is only a position: get_info takes the
        // index, the value calls and events take this id.
        std::uint32_t id;
        std::uint32_t flags;
        // A pointer private to the plug-in, handed back in value events so that it can find the
        // parameter without a search; it may be null.
        void* cookie;
        char name[256];
        char module[1024];
        double min_value;
        double max_value;
        double default_value;
    };
    struct VeskClapPluginParams
    {
        std::uint32_t (*count) (const VeskClapPlugin*);
        bool (*get_info) (const VeskClapPlugin*, std::uint32_t index, VeskClapParamInfo* info);
        bool (*get_value) (const VeskClapPlugin*, std::uint32_t id, double* value);
        bool (*value_to_text) (const VeskClapPlugin*, std::uint32_t id, double value, char* out, std::uint32_t size);
        bool (*text_to_value) (const VeskClapPlugin*, std::uint32_t id, const char* text, double* value);
        // Carries parameter changes while no blocks are processed; it must not run at the same
        // time as process.
        void (*flush) (const VeskClapPlugin*, const VeskClapInputEvents* in, const VeskClapOutputEvents* out);
    };

    /** A parameter value event (core event space, type 5). */
    struct VeskClapEventParamValue
    {
        VeskClapEventHeader header;
        std::uint32_t param_id;
        void* cookie;
        std::int32_t note_id;
        std::int16_t port_index;
        std::int16_t channel;
        std::int16_t key;
        double value;
    };

    /** The plug-in's "clap.latency" extension (main thread, active). */
    struct VeskClapPluginLatency
    {
        std::uint32_t (*get) (const VeskClapPlugin*);
    };

    /** Host extensions the host answers (plug-ins may call them without
        checking for null). */
    struct VeskClapHostLatency
    {
        void (*changed) (const VeskClapHost*);
    };
    struct VeskClapHostParams
    {
        void (*rescan) (const VeskClapHost*, std::uint32_t flags);
        void (*clear) (const VeskClapHost*, std::uint32_t param_id, std::uint32_t flags);
        void (*request_flush) (const VeskClapHost*);
    };
    struct VeskClapHostAudioPorts
    {
        bool (*is_rescan_flag_supported) (const VeskClapHost*, std::uint32_t flag);
        void (*rescan) (const VeskClapHost*, std::uint32_t flags);
    };
    struct VeskClapHostState
    {
        void (*mark_dirty) (const VeskClapHost*);
    };

    struct VeskClapProcess
    {
        // A running sample count that must not go backwards between blocks, or -1 when the host
        // has none.
        std::int64_t steady_time;
        std::uint32_t frames_count;
        const VeskClapEventTransport* transport;
        const VeskClapAudioBuffer* audio_inputs;
        VeskClapAudioBuffer* audio_outputs;
        // Counts ports, not channels: one stereo input makes this 1 and that buffer's
        // channel_count 2.
        std::uint32_t audio_inputs_count;
        std::uint32_t audio_outputs_count;
        const VeskClapInputEvents* in_events;
        const VeskClapOutputEvents* out_events;
    };
}

namespace veskdaw::clapabi
{
inline constexpr const char* entrySymbol = "clap_entry";
inline constexpr const char* pluginFactoryId = "clap.plugin-factory";
inline constexpr VeskClapVersion hostVersion { 1, 2, 9 };
inline constexpr const char* audioPortsId = "clap.audio-ports";
inline constexpr const char* paramsId = "clap.params";
inline constexpr const char* latencyId = "clap.latency";
inline constexpr const char* stateId = "clap.state";
inline constexpr std::uint16_t coreEventSpace = 0;
inline constexpr std::uint16_t eventParamValue = 5;
inline constexpr std::int32_t anyNote = -1;   // note id, port, channel and key wildcards

// With 8-byte pointers: 4 + 256 + 4 + 4 is 268, padded to 272 for the pointer, then 8 + 4 makes
// 284, rounded up to 288. These checks catch a changed size, not two swapped members of equal
// width.
static_assert (sizeof (VeskClapAudioPortInfo) == 288, "audio port info layout");
static_assert (sizeof (VeskClapParamInfo) == 1320, "parameter info layout");
// The header takes 16 and the id ends at 20; the cookie starts at 24, the four note fields end at
// 42, and the value starts at 48.
static_assert (sizeof (VeskClapEventParamValue) == 56, "parameter event layout");
} // namespace veskdaw::clapabi
