/*
 * Turns Faust source text into an interpreter factory and hands out DSP instances made from it.
 * fromInstrument reads the whole .dsp file and passes its text to fromSource, which compiles it
 * and keeps the factory until the destructor deletes it. One process-wide mutex serialises
 * compiling and deleting, while create takes no lock.
 */
#include "Interpreter.h"

#include <faust/dsp/interpreter-dsp.h>

#include <fstream>
#include <mutex>
#include <sstream>

namespace veskdaw::dsptest {

namespace {
std::mutex& compilerMutex()
{
    static std::mutex m; // libfaust's compiler is not re-entrant
    return m;
}
} // namespace

std::unique_ptr<InterpretedDsp> InterpretedDsp::fromInstrument(const std::string& name, std::string& error)
{
    const std::string path = std::string(VESK_INSTRUMENTS_DIR) + "/" + name + ".dsp";
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return fromSource(name, ss.str(), error);
}

std::unique_ptr<InterpretedDsp> InterpretedDsp::fromSource(const std::string& name, const std::string& code, std::string& error)
{
    const std::string libDir = std::string(VESK_INSTRUMENTS_DIR) + "/lib";
    // The options the run-time compiler uses: the project's and Faust's library folders.
    const char* argv[] = { "-I", libDir.c_str(), "-I", "/usr/share/faust" };
    std::lock_guard<std::mutex> lock(compilerMutex());
    auto* f = createInterpreterDSPFactoryFromString(name, code, 4, argv, error);
    // On failure the caller gets null, with the compiler's message in error.
    if (f == nullptr)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<InterpretedDsp> out(new InterpretedDsp());
    out->factory_ = f;
    return out;
}

InterpretedDsp::~InterpretedDsp()
{
    std::lock_guard<std::mutex> lock(compilerMutex());
    deleteInterpreterDSPFactory(static_cast<interpreter_dsp_factory*>(factory_));
}

::dsp* InterpretedDsp::create()
{
    return static_cast<interpreter_dsp_factory*>(factory_)->createDSPInstance();
}

} // namespace veskdaw::dsptest
