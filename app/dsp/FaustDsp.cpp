/*
 * Finds a DSP name by binary search in the generated table and calls that entry's create function.
 * Creation, the built-name list and the fill counter share this lookup, so they agree on what is
 * built. Both name lists are made on first use and kept.
 */
#include "dsp/FaustDsp.h"

#include "FaustDspList.h"

#include <cstring>

namespace veskdaw {

namespace {

const dsplist::Entry* findBuilt(const std::string& name)
{
    // builtEntries is sorted by the bytes of the name.
    std::size_t lo = 0, hi = dsplist::builtCount;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const int c = std::strcmp(dsplist::builtEntries[mid].name, name.c_str());
        // strcmp stops at the first NUL, so a 9-byte name with a NUL after 7 matching bytes
        // compares equal; the lengths, 9 against 7, refuse it.
        if (c == 0)
            return name.size() == std::strlen(dsplist::builtEntries[mid].name) ? &dsplist::builtEntries[mid] : nullptr;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

} // namespace

::dsp* createFaustDsp(const std::string& name)
{
    const auto* e = findBuilt(name);
    return e != nullptr ? e->create() : nullptr;
}

const std::vector<std::string>& faustDspNames()
{
    static const std::vector<std::string> names(std::begin(dsplist::allNames), std::end(dsplist::allNames));
    return names;
}

const std::vector<std::string>& builtFaustDspNames()
{
    // Filtering faustDspNames() instead of copying the table keeps that list's order.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& n : faustDspNames())
            if (findBuilt(n) != nullptr)
                out.push_back(n);
        return out;
    }();
    return names;
}

void prepareFaustDspTables()
{
    for (std::size_t i = 0; i < dsplist::builtCount; ++i) {
        ::dsp* d = dsplist::builtEntries[i].create();
        // The instance exists only for this init, which fills the class tables; they outlast the
        // delete.
        d->init(44100);
        delete d;
    }
}

bool isFaustEffectName(const std::string& name)
{
    return name.rfind("fx_", 0) == 0 || name == "master_limiter";
}

namespace dsptesting {
int tableFills(const std::string& name)
{
    const auto* e = findBuilt(name);
    return e != nullptr ? e->tableFills() : -1;
}
} // namespace dsptesting

} // namespace veskdaw
