#pragma once
// The libfaust interpreter compiled from the same .dsp source as a built class,
// used to check that the generated C++ and the run-time compiler agree.
#include <faust/dsp/dsp.h>

#include <memory>
#include <string>

namespace veskdaw::dsptest {

class InterpretedDsp
{
public:
    // Compiles instruments/<name>.dsp with the project's and Faust's library folders.
    static std::unique_ptr<InterpretedDsp> fromInstrument(const std::string& name, std::string& error);
    // Compiles Faust code given as text, with the same library folders.
    static std::unique_ptr<InterpretedDsp> fromSource(const std::string& name, const std::string& code, std::string& error);
    ~InterpretedDsp();
    ::dsp* create(); // a new instance, owned by the caller

private:
    InterpretedDsp() = default;
    void* factory_ = nullptr;
};

} // namespace veskdaw::dsptest
