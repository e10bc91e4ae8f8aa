#pragma once
// The built-in DSP library: a factory that turns a DSP name into a new
// instance of its generated class, and the fixed list of built-in names.
#include <faust/dsp/dsp.h>

#include <string>
#include <vector>

namespace veskdaw {

// A new instance of the built-in class named `name` (exact, case-sensitive),
// owned by the caller and usable after init(rate); null for any other name
// and for a built-in name whose class is not in this build.
// Keeps no state; callable from any thread.
::dsp* createFaustDsp(const std::string& name);

// The 130 built-in names (alphabetical, except "pluck2" before "pluck").
// One constant list, built on the first call, the same object on every call.
const std::vector<std::string>& faustDspNames();

// The names whose generated class is in this build (a subset of
// faustDspNames(), in the same order).
const std::vector<std::string>& builtFaustDspNames();

// Fills the class tables (sine tables and the like) of every built class now,
// so that no first init on an audio thread has to. Call once at start-up, off
// the audio thread; later calls do nothing but create and delete instances.
void prepareFaustDspTables();

// True for the names of the two-channel effects ("fx_*" and "master_limiter").
bool isFaustEffectName(const std::string& name);

namespace dsptesting {
// How often the class tables of a built class were filled (0 before the first
// init of any instance, then 1); -1 for a name that is not built.
int tableFills(const std::string& name);
}

} // namespace veskdaw
