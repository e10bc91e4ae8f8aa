/*
 * Lays out the binary interface between the host and a loaded CLAP library. The host finds the
 * entry symbol, initialises it, asks it for the plug-in factory and creates a plug-in by its id,
 * handing over its own host struct. From then on both sides call each other through function
 * pointers, with audio and events passed in the process struct. Member order and types are the
 * contract: a change compiles but makes calls land on the wrong pointer.
 */
#pragma once
// The part of the CLAP plug-in ABI (1.x) that the CLAP host uses, declared
// here from the ABI's documented layout: plain C structs of function
// pointers, laid out in the documented member order, C calling convention.
// Only what the host calls or hands over is declared; extensions, events
// beyond the header and the transport are opaque.

#include <cstdint>

extern "C"
{
    // Stands first in the entry, descriptor and host structs, so either side can judge
    // compatibility before reading further.
    struct VeskClapVersion
    {
        std::uint32_t major;
        std::uint32_t minor;
        std::uint32_t revision;
    };

    // Declared ahead because the structs refer to one another by pointer.
    struct VeskClapHost;
    struct VeskClapPlugin;
    struct VeskClapProcess;
    struct VeskClapEventTransport;   // never handed over (null)

    /** The exported symbol "clap_entry" is one of these. */
    struct VeskClapPluginEntry
    {
        VeskClapVersion clap_version;
        bool (*init) (const char* plugin_path);
        void (*deinit) ();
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
        // An array of C strings that ends with a null pointer; it has no separate count.
        const char* const* features;
    };

    /** The factory behind the id "clap.plugin-factory". */
    struct VeskClapPluginFactory
    {
        std::uint32_t (*get_plugin_count) (const VeskClapPluginFactory*);
        // The index must be below get_plugin_count.
        const VeskClapPluginDescriptor* (*get_plugin_descriptor) (const VeskClapPluginFactory*, std::uint32_t index);
        const VeskClapPlugin* (*create_plugin) (const VeskClapPluginFactory*, const VeskClapHost*, const char* plugin_id);
    };

    struct VeskClapHost
    {
        VeskClapVersion clap_version;
        // The host's own pointer. The callbacks receive only the struct, so this is how they get
        // back to the host object.
        void* host_data;
        const char* name;
        const char* vendor;
        const char* url;
        const char* version;
        const void* (*get_extension) (const VeskClapHost*, const char* extension_id);
        void (*request_restart) (const VeskClapHost*);
        void (*request_process) (const VeskClapHost*);
        void (*request_callback) (const VeskClapHost*);
    };

    using VeskClapProcessStatus = std::int32_t;
    // The fixed underlying type matches the status that process returns.
    enum : std::int32_t
    {
        veskClapProcessError = 0,
        veskClapProcessContinue = 1,
        veskClapProcessContinueIfNotQuiet = 2,
        veskClapProcessTail = 3,
        veskClapProcessSleep = 4
    };

    // Calls follow a strict order: init, activate, start_processing, process, and then
    // stop_processing, deactivate, destroy.
    struct VeskClapPlugin
    {
        const VeskClapPluginDescriptor* desc;
        void* plugin_data;
        bool (*init) (const VeskClapPlugin*);
        void (*destroy) (const VeskClapPlugin*);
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
        // Channel pointers for 32-bit or 64-bit samples; a buffer uses one of the two.
        float** data32;
        double** data64;
        std::uint32_t channel_count;
        std::uint32_t latency;
        std::uint64_t constant_mask;
    };

    struct VeskClapEventHeader
    {
        // Size in bytes of the whole event including this header, so an event of unknown type can
        // still be copied. The time is a sample offset within the block.
        std::uint32_t size;
        std::uint32_t time;
        std::uint16_t space_id;
        std::uint16_t type;
        std::uint32_t flags;
    };

    struct VeskClapInputEvents
    {
        void* ctx;
        std::uint32_t (*size) (const VeskClapInputEvents*);
        // Events are handed over in order of time.
        const VeskClapEventHeader* (*get) (const VeskClapInputEvents*, std::uint32_t index);
    };

    struct VeskClapOutputEvents
    {
        void* ctx;
        bool (*try_push) (const VeskClapOutputEvents*, const VeskClapEventHeader*);
    };

    struct VeskClapProcess
    {
        std::int64_t steady_time;
        // Must lie within the minimum and maximum given to activate.
        std::uint32_t frames_count;
        const VeskClapEventTransport* transport;
        const VeskClapAudioBuffer* audio_inputs;
        VeskClapAudioBuffer* audio_outputs;
        std::uint32_t audio_inputs_count;
        std::uint32_t audio_outputs_count;
        const VeskClapInputEvents* in_events;
        const VeskClapOutputEvents* out_events;
    };
}

namespace veskdaw::clapabi
{
// Both names are matched as exact strings by the library, so they must not be altered.
inline constexpr const char* entrySymbol = "clap_entry";
inline constexpr const char* pluginFactoryId = "clap.plugin-factory";
inline constexpr VeskClapVersion hostVersion { 1, 2, 9 };
} // namespace veskdaw::clapabi
