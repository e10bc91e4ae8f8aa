/*
 * Records which plug-in was in use when the process died and turns that record into a quarantine
 * entry at the next start. The marker has two writers: begin() before an instantiation, and the
 * signal handler when a crash hits inside hosted code. promoteStaleFlight() reads either one, so
 * the property names must stay the same in both. Lists and markers are read from disk on each
 * call; memory holds just what the handler needs.
 */
#include "PluginGuard.h"

#include <engine/processors/Vst3Hosting.h>
#include <song/SongJson.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace veskdaw
{
namespace
{
juce::var readJson (const juce::File& f)
{
    // through the song reader's parser: depth-limited, regular files only
    juce::var v;
    // A missing file and unreadable JSON both give a void var, so callers test the type of the
    // result and need no separate error path.
    if (! f.existsAsFile() || ! readJsonFile (f, v))
        return {};
    return v;
}

void writeJson (const juce::File& f, const juce::var& v)
{
    f.replaceWithText (juce::JSON::toString (v, false, 15), false, false, "\r\n");
}
} // namespace

juce::File PluginGuard::configDir()
{
    auto d = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("veskdaw");
    d.createDirectory();
    return d;
}

juce::File PluginGuard::flightFile() { return configDir().getChildFile ("plugin_flight.json"); }
juce::File PluginGuard::quarantineFile() { return configDir().getChildFile ("plugin_quarantine.json"); }

juce::var PluginGuard::readList()
{
    auto v = readJson (quarantineFile());
    // The callers dereference getArray() without a null test, so this must return an array
    // whatever the file holds.
    if (! v.isArray())
        return juce::var (juce::Array<juce::var>());
    return v;
}

bool PluginGuard::isQuarantined (const juce::String& name)
{
    auto list = readList();
    for (auto& e : *list.getArray())
        if (e.toString().equalsIgnoreCase (name))
            return true;
    return false;
}

void PluginGuard::begin (const juce::String& name, const juce::String& phase)
{
    // The object is reference counted; the var built in the last statement takes ownership of it.
    auto* o = new juce::DynamicObject();
    o->setProperty ("plugin", name);
    o->setProperty ("phase", phase);
    o->setProperty ("t", juce::Time::getCurrentTime().toISO8601 (true));
    o->setProperty ("pid", (int) ::getpid());
    writeJson (flightFile(), juce::var (o));
}

namespace
{
// The process that wrote the marker, or 0 when it does not say.
int markerPid (const juce::var& marker)
{
    return marker.isObject() ? (int) marker.getProperty ("pid", 0) : 0;
}

// Another program of ours running now (a render beside the program, two
// renders at once) owns the marker: its plug-in is in flight, not crashed.
bool ownedByAnotherLiveProcess (const juce::var& marker)
{
    const int pid = markerPid (marker);
    // Signal 0 sends nothing and only tests whether the process exists; EPERM means it exists but
    // belongs to another user. The pid must be above 0 because kill gives zero and negative values
    // the meaning of process groups.
    return pid > 0 && pid != (int) ::getpid() && (::kill (pid, 0) == 0 || errno == EPERM);
}
} // namespace

void PluginGuard::end()
{
    // another process may have written its own marker since: that one stays
    const int pid = markerPid (readJson (flightFile()));
    // Pid 0 covers a marker that is unreadable or has no pid: nobody can be shown to own it, so it
    // is removed.
    if (pid == 0 || pid == (int) ::getpid())
        flightFile().deleteFile();
}

juce::String PluginGuard::promoteStaleFlight()
{
    auto f = flightFile();
    if (! f.existsAsFile())
        return {};
    auto v = readJson (f);
    if (ownedByAnotherLiveProcess (v))
        return {};
    juce::String name = v.isObject() ? v.getProperty ("plugin", {}).toString() : juce::String();
    // The marker is removed even when it names nobody or a plug-in already listed, so one crash is
    // not reported again at the following start.
    f.deleteFile();
    if (name.isNotEmpty() && ! isQuarantined (name))
    {
        auto list = readList();
        // getArray() points into the array held by list, so the addition is already part of what
        // is written next.
        list.getArray()->add (name);
        writeJson (quarantineFile(), list);
    }
    return name;
}

void PluginGuard::unquarantine (const juce::String& name)
{
    auto list = readList();
    juce::Array<juce::var> kept;
    for (auto& e : *list.getArray())
        if (! e.toString().equalsIgnoreCase (name))
            kept.add (e);
    writeJson (quarantineFile(), juce::var (kept));
}

juce::String PluginGuard::currentFlight()
{
    auto v = readJson (flightFile());
    if (! v.isObject())
        return {};
    auto plugin = v.getProperty ("plugin", {}).toString();
    if (plugin.isEmpty())
        return {};
    return plugin + " (" + v.getProperty ("phase", {}).toString() + ")";
}

//==============================================================================
namespace
{
// Everything the signal handler uses is fixed before it can run; it calls
// only async-signal-safe functions.
char markerPath[4096];
constexpr int fatalSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
// Entry i belongs to fatalSignals[i]; the handler uses the same index to put the earlier action
// back.
struct sigaction previousActions[std::size (fatalSignals)];
bool installed = false;

// A fixed buffer on the stack, because the crash may have struck while the heap was locked. Text
// that does not fit is dropped. The buffer is not null-terminated: used gives its length.
struct Out
{
    char text[1024];
    size_t used = 0;
    void put (const char* s)
    {
        for (; s != nullptr && *s != 0 && used + 1 < sizeof (text); ++s)
            text[used++] = *s;
    }
    // The bound of two leaves room for a backslash and the character it escapes, so an escape is
    // never cut in half. Control characters are left out, as JSON does not allow them raw in a
    // string.
    void putJsonText (const char* s)
    {
        put ("\"");
        for (; s != nullptr && *s != 0 && used + 2 < sizeof (text); ++s)
        {
            const auto c = (unsigned char) *s;
            if (c < 0x20)
                continue;
            if (c == '"' || c == '\\')
                text[used++] = '\\';
            text[used++] = (char) c;
        }
        put ("\"");
    }
    // Digits are collected lowest first and then written backwards, padded with zeros to the given
    // width: 7 with width 2 gives 07. A width of 1 makes zero print as 0. The value must not be
    // negative.
    void putNumber (long v, int digits)
    {
        char d[24];
        int k = 0;
        for (; k < digits || (v > 0 && k < 20); ++k, v /= 10)
            d[k] = (char) ('0' + v % 10);
        while (k > 0 && used + 1 < sizeof (text))
            text[used++] = d[--k];
    }
};

// The UTC time as ISO 8601 with milliseconds, from days since the epoch by the
// civil calendar (no library call that could lock).
void putUtcTime (Out& o)
{
    timespec ts {};
    clock_gettime (CLOCK_REALTIME, &ts);
    const long secs = (long) ts.tv_sec;
    long days = secs / 86400;
    const long rem = secs % 86400;
    // Shifts the count to start on 1 March of year 0, which puts the leap day at the end of the
    // counted year; 146097 is the number of days in 400 years. For 1970-01-01 days becomes 719468,
    // era 4, doe 135080, yoe 369, doy 306 and mp 10, which gives day 1, month 1 and year 369 +
    // 1600 + 1.
    days += 719468;
    const long era = days / 146097;
    const long doe = days - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long day = doy - (153 * mp + 2) / 5 + 1;
    const long month = mp < 10 ? mp + 3 : mp - 9;
    const long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    o.putNumber (year, 4), o.put ("-"), o.putNumber (month, 2), o.put ("-"), o.putNumber (day, 2);
    o.put ("T"), o.putNumber (rem / 3600, 2), o.put (":"), o.putNumber (rem / 60 % 60, 2), o.put (":");
    o.putNumber (rem % 60, 2), o.put ("."), o.putNumber (ts.tv_nsec / 1000000, 3), o.put ("Z");
}

// Writes the marker only if the crashing thread is inside a plug-in, but passes the signal on in
// either case. The signal stays blocked while its handler runs, so the raise at the end takes
// effect on return, by which time the earlier action is back in place.
void onFatalSignal (int sig)
{
    const auto inside = engine::hostedPluginOnThisThread();
    if (inside.name != nullptr && inside.name[0] != 0 && markerPath[0] != 0)
    {
        Out json;
        json.put ("{\r\n  \"plugin\": "), json.putJsonText (inside.name);
        json.put (",\r\n  \"phase\": "), json.putJsonText (inside.phase != nullptr ? inside.phase : "render");
        json.put (",\r\n  \"t\": \""), putUtcTime (json), json.put ("\"");
        json.put (",\r\n  \"pid\": "), json.putNumber ((long) ::getpid(), 1), json.put ("\r\n}");
        // Truncating replaces a marker begin() may have left, so the file names the plug-in that
        // was running at the crash.
        const int fd = ::open (markerPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            [[maybe_unused]] auto w = ::write (fd, json.text, json.used);
            ::close (fd);
        }
        Out msg;
        msg.put ("[guard] crashed inside plugin '"), msg.put (inside.name), msg.put ("' (");
        msg.put (inside.phase), msg.put (") - it is quarantined at the next start\n");
        [[maybe_unused]] auto w = ::write (2, msg.text, msg.used);
    }
    // on to the handler that was there before (the default one: the process ends)
    for (size_t i = 0; i < std::size (fatalSignals); ++i)
        if (fatalSignals[i] == sig)
            ::sigaction (sig, &previousActions[i], nullptr);
    ::raise (sig);
}
} // namespace

void PluginGuard::installCrashMarker()
{
    const auto path = flightFile().getFullPathName();
    std::snprintf (markerPath, sizeof (markerPath), "%s", path.toRawUTF8());
    if (installed)
        return;
    // A second round of sigaction would save onFatalSignal as its own previous action, and the
    // signal would then come back to it instead of moving on.
    installed = true;
    for (size_t i = 0; i < std::size (fatalSignals); ++i)
    {
        struct sigaction action {};
        action.sa_handler = onFatalSignal;
        sigemptyset (&action.sa_mask);
        // Uses the thread's alternate signal stack where one is set up; after a stack overflow the
        // normal stack has no room for the handler.
        action.sa_flags = SA_ONSTACK;
        ::sigaction (fatalSignals[i], &action, &previousActions[i]);
    }
}

} // namespace veskdaw

