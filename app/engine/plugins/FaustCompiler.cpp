/*
 * Turns a DSP name into a running Faust instance at run time. createJitFaustDsp finds the source
 * through jitDspPath, looks the name up in a process-wide cache, compiles when the file's path,
 * time or size differs, and wraps a new instance in JitDsp. Cache and instances share each factory
 * by reference count, and one mutex guards the cache, the compiler and the making and deleting of
 * instances. A per-thread mark makes requests from a rendering thread fail before they reach the
 * lock or the disk.
 */
#include "FaustCompiler.h"
#include <song/RunSettings.h>

#include <faust/dsp/interpreter-dsp.h>
#include <juce_core/juce_core.h>

#if VESKDAW_HAVE_SONG
#include "song/PayloadRoot.h"
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace veskdaw
{
namespace
{
// libfaust keeps global factory and instance tables: every compile, instance
// creation and instance deletion goes through this lock. Never destroyed, so
// instances deleted late in shutdown still find it.
std::mutex& jitLock()
{
    static auto* m = new std::mutex();
    return *m;
}

// One compiled factory. Destroyed only with jitLock held (the cache and every
// instance release their reference under it).
struct FactoryRef
{
    // Takes over the factory; copying is deleted below because two owners would delete it twice.
    explicit FactoryRef(interpreter_dsp_factory* f) : factory(f) {}
    ~FactoryRef() { deleteInterpreterDSPFactory(factory); }
    FactoryRef(const FactoryRef&) = delete;
    FactoryRef& operator=(const FactoryRef&) = delete;
    interpreter_dsp_factory* factory;
};

// What the cache remembers of one name: the file it came from (path, time,
// size) and either a factory or the compiler's message.
struct Entry
{
    // Null marks a failed build, and only then does error hold the message to give back.
    std::shared_ptr<FactoryRef> factory;
    std::string path;
    juce::int64 modified = 0;
    juce::int64 size = -1;
    std::string error;
};

// Touch the map only with jitLock held; nothing else guards it.
std::map<std::string, Entry>& cache()
{
    static auto* c = new std::map<std::string, Entry>(); // kept for the whole run
    return *c;
}

std::atomic<int> compiles { 0 };
std::atomic<int> refused { 0 };
std::atomic<bool> buildLinesOn { false };
// One mark per thread: a thread started by a marked one begins unmarked and has to be marked
// itself.
thread_local bool audioThreadMark = false;

// An interpreter instance that holds a reference to its factory: libfaust
// deletes every remaining instance of a factory when the factory's last
// reference goes, so the factory must outlive all of them.
class JitDsp final : public ::dsp
{
public:
    // Takes ownership of the raw instance and shares the factory it came from.
    JitDsp(::dsp* d, std::shared_ptr<FactoryRef> f) : inner(d), factory(std::move(f)) {}

    // Order matters: the instance goes first, then the reference to its factory. The explicit
    // reset keeps that release inside the lock; left to the member's own destruction, it would
    // come after the guard had unlocked, and a last reference would delete the factory unguarded.
    ~JitDsp() override
    {
        std::lock_guard<std::mutex> g(jitLock());
        delete inner;
        factory.reset();
    }

    int getNumInputs() override { return inner->getNumInputs(); }
    int getNumOutputs() override { return inner->getNumOutputs(); }
    void buildUserInterface(UI* ui) override { inner->buildUserInterface(ui); }
    int getSampleRate() override { return inner->getSampleRate(); }
    void init(int rate) override
    {
        // init also fills the factory's shared tables: one at a time
        std::lock_guard<std::mutex> g(jitLock());
        inner->init(rate);
    }
    void instanceInit(int rate) override { inner->instanceInit(rate); }
    void instanceConstants(int rate) override { inner->instanceConstants(rate); }
    void instanceResetUserInterface() override { inner->instanceResetUserInterface(); }
    void instanceClear() override { inner->instanceClear(); }
    void metadata(Meta* m) override { inner->metadata(m); }
    void compute(int count, FAUSTFLOAT** in, FAUSTFLOAT** out) override { inner->compute(count, in, out); }
    void compute(double date, int count, FAUSTFLOAT** in, FAUSTFLOAT** out) override
    {
        inner->compute(date, count, in, out);
    }

    ::dsp* clone() override
    {
        // The copy shares this instance's factory reference, so it stays valid after the original
        // is deleted.
        std::lock_guard<std::mutex> g(jitLock());
        auto* c = inner->clone();
        return c != nullptr ? new JitDsp(c, factory) : nullptr;
    }

private:
    ::dsp* inner;
    std::shared_ptr<FactoryRef> factory;
};

// Keeps a name from leaving the instruments folder once it is joined to a path: "pad" passes,
// "../pad" fails on its first character and "a/pad" on the slash.
bool isPlainName(const std::string& name)
{
    if (name.empty() || name.front() == '.')
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    return true;
}

bool readable(const juce::File& f)
{
    if (!f.existsAsFile())
        return false;
    // Opening the file is the real test: one that exists but may not be read is passed over, so
    // the next candidate gets its turn.
    juce::FileInputStream in(f);
    return in.openedOk();
}

// A setting that is missing and one set to nothing both come back empty, and the callers treat
// them alike.
std::string envOrEmpty(const char* key)
{
    const char* v = veskdaw::runSettings().get (key);
    return v != nullptr ? std::string(v) : std::string();
}

// Leaves text as it was when the file can't be opened.
bool readText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    return true;
}
} // namespace

std::string faustLibPath()
{
    // The static is filled on the first call, so a later change of the setting has no effect in
    // this run.
    static const std::string path = [] {
        auto v = envOrEmpty("VESKDAW_FAUST_LIB_PATH");
        return v.empty() ? std::string("/usr/share/faust") : v;
    }();
    return path;
}

std::string jitDspPath(const std::string& name)
{
    if (!isPlainName(name))
        return {};

    const auto file = name + ".dsp";
    std::vector<juce::File> candidates;
    const auto root = envOrEmpty("VESKDAW_ROOT");
    // A relative root is resolved against the working folder, while getChildFile takes an absolute
    // one as it is.
    if (!root.empty())
        candidates.push_back(juce::File::getCurrentWorkingDirectory().getChildFile(root)
                                 .getChildFile("instruments").getChildFile(file));
    const auto appDir = envOrEmpty("APPDIR");
    if (!appDir.empty())
        candidates.push_back(juce::File(appDir + "/usr/share/veskdaw-payload/instruments/" + file));
#if VESKDAW_HAVE_SONG
    // The general payload root is a fallback for an unset VESKDAW_ROOT; a root that is set but
    // lacks the file doesn't lead here.
    if (root.empty())
        candidates.push_back(veskdawRoot().getChildFile("instruments").getChildFile(file));
#endif

    for (auto& c : candidates)
        if (readable(c))
            return c.getFullPathName().toStdString();
    return {};
}

::dsp* createJitFaustDsp(const std::string& name, std::string& error)
{
    if (faustjit::isMarkedAudioThread())
    {
        refused.fetch_add(1);
        error = "run-time compile refused on an audio thread";
        return nullptr;
    }

    const auto path = jitDspPath(name);
    if (path.empty())
    {
        error = "no instruments/" + name + ".dsp found for JIT";
        return nullptr;
    }

    const juce::File file(path);
    // Time and size are taken before the text is read. If the file is rewritten in between, the
    // entry carries the older stamp and the next request compiles again.
    const auto modified = file.getLastModificationTime().toMilliseconds();
    const auto size = file.getSize();

    // Held through the compile, so a second request for the same name waits and then finds the
    // finished entry instead of compiling too.
    std::lock_guard<std::mutex> g(jitLock());
    auto& entries = cache();
    auto it = entries.find(name);
    // The path is compared as well, since the same name can resolve to another folder once a file
    // appears in an earlier candidate.
    const bool fresh = it != entries.end() && it->second.path == path && it->second.modified == modified
                       && it->second.size == size;
    if (!fresh)
    {
        // The erase is needed: emplace below leaves an existing key untouched, so the stale entry
        // would stay.
        if (it != entries.end())
            entries.erase(it); // the old factory lives on in the instances made from it

        Entry e;
        e.path = path;
        e.modified = modified;
        e.size = size;

        std::string text;
        if (!readText(path, text))
        {
            e.error = "cannot read " + path;
        }
        else
        {
            std::vector<std::string> args;
            const auto ownLib = file.getParentDirectory().getChildFile("lib");
            if (ownLib.isDirectory())
            {
                args.push_back("-I");
                args.push_back(ownLib.getFullPathName().toStdString());
            }
            args.push_back("-I");
            args.push_back(faustLibPath());
            // Holds pointers into the strings of args, so it is filled only once args is complete;
            // a later push_back could move them. With a lib folder the compiler gets 4 arguments,
            // without one 2.
            std::vector<const char*> argv;
            for (auto& a : args)
                argv.push_back(a.c_str());

            std::string message;
            compiles.fetch_add(1);
            auto* f = createInterpreterDSPFactoryFromString(name, text, (int) argv.size(), argv.data(), message);
            if (f != nullptr)
                e.factory = std::make_shared<FactoryRef>(f);
            else
                e.error = message.empty() ? std::string("compile failed") : message;
        }

        // Printed whatever buildLines says, but once per attempt: a remembered failure skips this
        // block.
        if (e.factory == nullptr)
            std::fprintf(stderr, "[fxdbg] JIT %s FAILED: %s\n", name.c_str(), e.error.c_str());
        it = entries.emplace(name, std::move(e)).first;
    }

    if (it->second.factory == nullptr)
    {
        error = it->second.error;
        return nullptr;
    }

    // Also reached when the factory came from the cache, so the line marks a request served, not
    // necessarily a compile.
    if (faustjit::buildLines())
        std::fprintf(stderr, "[fxdbg] JIT %s (interpreter, %s)\n", name.c_str(), path.c_str());

    auto* instance = it->second.factory->factory->createDSPInstance();
    if (instance == nullptr)
    {
        error = "the compiled factory made no instance";
        return nullptr;
    }
    // The wrapper takes its own reference, so replacing the cache entry later doesn't pull the
    // factory from under this instance.
    return new JitDsp(instance, it->second.factory);
}

namespace faustjit
{
// Relaxed order is enough, as no other data is published through this flag.
void setBuildLines(bool on) noexcept { buildLinesOn.store(on, std::memory_order_relaxed); }
bool buildLines() noexcept { return buildLinesOn.load(std::memory_order_relaxed); }

int compileCount() { return compiles.load(); }
void markAudioThread(bool rendering) noexcept { audioThreadMark = rendering; }
bool isMarkedAudioThread() noexcept { return audioThreadMark; }
int refusedOnAudioThread() { return refused.load(); }
} // namespace faustjit

} // namespace veskdaw
