// The crash report: a child process installs the handler and crashes; the
// parent reads what it left. Also the time text the handler makes without
// the framework.

#include "shell/CrashHandler.h"
#include "ShellTestUtil.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <regex>

namespace
{
// Runs a child that installs the handler for root and raises SIGSEGV;
// returns its wait status.
int crashChild (const juce::File& root, const char* exeSource, const char* mapsSource)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        veskdaw::installCrashHandler (root, exeSource, mapsSource);
        ::raise (SIGSEGV);
        ::_exit (3);
    }
    int status = 0;
    ::waitpid (pid, &status, 0);
    return status;
}

const std::regex header (R"(== CRASH \d{1,2} [A-Z][a-z]{2} \d{4} \d{1,2}:\d{2}:\d{2}[ap]m(  exe ino=\d+ size=\d+ mtime=\d+)? ==)");
} // namespace

TEST (CrashHandler, ACrashAppendsItsReportAndCopiesTheMemoryMap)
{
    veskdaw::testing::ScratchFolder scratch;
    const auto root = scratch.dir.getChildFile ("payload");
    const auto ipc = root.getChildFile ("agent/ipc");

    const int status = crashChild (root, "/proc/self/exe", "/proc/self/maps");
    ASSERT_TRUE (WIFSIGNALED (status));
    EXPECT_EQ (WTERMSIG (status), SIGKILL) << "the framework ends the process after the report";

    const auto log = ipc.getChildFile ("app_crash.log").loadFileAsString();
    const auto lines = juce::StringArray::fromLines (log);
    ASSERT_GE (lines.size(), 4);
    EXPECT_TRUE (std::regex_match (lines[0].toStdString(), header)) << lines[0];

    struct stat st {};
    ASSERT_EQ (::stat ("/proc/self/exe", &st), 0); // the child ran this same program
    const juce::String exe = "  exe ino=" + juce::String ((juce::uint64) st.st_ino) + " size=" + juce::String ((juce::int64) st.st_size)
                           + " mtime=" + juce::String ((juce::int64) st.st_mtime) + " ==";
    EXPECT_TRUE (lines[0].endsWith (exe)) << lines[0];

    // The stack: one frame a line ("file(symbol+offset) [address]"), then a blank line.
    int frames = 0;
    for (int i = 1; i < lines.size() && lines[i].isNotEmpty(); ++i, ++frames)
        EXPECT_TRUE (lines[i].contains ("[0x")) << lines[i];
    EXPECT_GE (frames, 3);
    EXPECT_TRUE (log.contains ("veskdaw_shell_tests")) << "the frames name the executable";
    EXPECT_TRUE (log.endsWith ("\n\n"));
    EXPECT_FALSE (log.contains ("\r"));

    const auto maps = ipc.getChildFile ("app_crash.maps").loadFileAsString();
    EXPECT_TRUE (maps.contains ("veskdaw_shell_tests"));
    EXPECT_TRUE (maps.endsWith ("\r\n"));
    EXPECT_EQ (maps.replace ("\r\n", "").indexOfChar ('\n'), -1) << "every line end is CRLF";

    // A second crash appends to the log.
    crashChild (root, "/proc/self/exe", "/proc/self/maps");
    const auto again = ipc.getChildFile ("app_crash.log").loadFileAsString();
    EXPECT_TRUE (again.startsWith (log));
    EXPECT_TRUE (std::regex_search (again.substring (log.length()).toStdString(), header));
}

TEST (CrashHandler, WithoutProcTheReportHasNoExecutableLineAndNoMap)
{
    veskdaw::testing::ScratchFolder scratch;
    const auto root = scratch.dir.getChildFile ("payload");
    const int status = crashChild (root, "/nonexistent/proc/self/exe", "/nonexistent/proc/self/maps");
    EXPECT_TRUE (WIFSIGNALED (status));

    const auto ipc = root.getChildFile ("agent/ipc");
    const auto first = juce::StringArray::fromLines (ipc.getChildFile ("app_crash.log").loadFileAsString())[0];
    EXPECT_TRUE (std::regex_match (first.toStdString(), header)) << first;
    EXPECT_FALSE (first.contains ("exe")) << first;
    EXPECT_FALSE (ipc.getChildFile ("app_crash.maps").exists());
}

TEST (CrashHandler, TimeTextMatchesTheFrameworkForm)
{
    // Every hour of two days (midnight and noon on the 12-hour clock), and
    // dates around leap days and year ends.
    std::vector<time_t> instants;
    for (int h = 0; h < 48; ++h)
        instants.push_back ((time_t) 1781654400 + h * 3600 + h * 61);
    for (time_t t : { (time_t) 0, (time_t) 951782400, (time_t) 1709164800, (time_t) 946684799, (time_t) 4102444800 })
        instants.push_back (t);

    for (const time_t t : instants)
    {
        struct tm local {};
        ASSERT_NE (::localtime_r (&t, &local), nullptr);
        char text[64];
        const int n = veskdaw::formatCrashTime (text, sizeof (text), (long long) t + local.tm_gmtoff);
        EXPECT_EQ (juce::String (text), juce::Time ((juce::int64) t * 1000).toString (true, true, true, false)) << t;
        EXPECT_EQ (n, (int) std::strlen (text));
    }

    char tiny[6];
    veskdaw::formatCrashTime (tiny, sizeof (tiny), 0);
    EXPECT_EQ (std::string (tiny), "1 Jan") << "a short buffer is cut, still terminated";
}
