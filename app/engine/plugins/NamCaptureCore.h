#pragma once
// The amp-model core as the amp-model effect uses it: five C functions. The
// model core itself is an outside component; this build carries a
// placeholder that reports itself missing on every load and copies audio
// through.

#include <cstddef>

extern "C"
{
    struct NamHandle;

    /** A new model, or null with a NUL-terminated message of at most errSize bytes. */
    NamHandle* nam_load (const char* modelPath, char* err, std::size_t errSize);
    /** Prepares the model for a rate and a largest block. */
    void nam_reset (NamHandle*, double sampleRate, int maxBlock);
    /** count mono samples; in and out may be the same buffer. */
    void nam_process (NamHandle*, const float* in, float* out, int count);
    /** The rate the model was captured at; <= 0 when unknown. */
    double nam_expected_rate (NamHandle*);
    void nam_free (NamHandle*);
}

namespace veskdaw
{
/** The core's five entry points; the plugin calls the core through this table
    (the build's own functions by default) so that another core can stand in. */
struct NamCore
{
    NamHandle* (*load) (const char*, char*, std::size_t) = nam_load;
    void (*reset) (NamHandle*, double, int) = nam_reset;
    void (*process) (NamHandle*, const float*, float*, int) = nam_process;
    double (*expectedRate) (NamHandle*) = nam_expected_rate;
    void (*free) (NamHandle*) = nam_free;
};
} // namespace veskdaw
