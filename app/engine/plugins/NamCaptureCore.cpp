/*
 * Answers a load with no handle and a message naming the wanted file, while processing copies the
 * input to the output unchanged.
 */
#include "NamCaptureCore.h"

#include <cstdio>
#include <cstring>

extern "C"
{
NamHandle* nam_load (const char* modelPath, char* err, std::size_t errSize)
{
    if (err != nullptr && errSize > 0)
        std::snprintf (err, errSize, "amp-model core missing in this build (wanted model: %s)",
                       modelPath != nullptr ? modelPath : "");
    return nullptr;
}

void nam_reset (NamHandle*, double, int) {}

void nam_process (NamHandle*, const float* in, float* out, int count)
{
    // With in == out the samples are already in place, so nothing needs copying.
    if (in == nullptr || out == nullptr || in == out || count <= 0)
        return;
    std::memmove (out, in, (std::size_t) count * sizeof (float));
}

double nam_expected_rate (NamHandle*) { return -1.0; }

void nam_free (NamHandle*) {}
}
