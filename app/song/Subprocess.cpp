#include "song/Subprocess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace veskdaw
{
namespace
{
    using Clock = std::chrono::steady_clock;

    long long msSince (Clock::time_point t0)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - t0).count();
    }

    juce::String errnoText (int e) { return juce::String::fromUTF8 (std::strerror (e)); }

    void closeFd (int& fd)
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }

    // The environment the child gets, as "KEY=value" texts.
    std::vector<std::string> childEnvironment (const Subprocess::Options& o)
    {
        const auto setKeys = o.setEnv.getAllKeys();
        auto dropped = [&] (const std::string& entry) {
            const auto eq = entry.find ('=');
            const auto key = juce::String::fromUTF8 (entry.substr (0, eq).c_str());
            for (auto& k : setKeys)
                if (k == key)
                    return true;
            for (auto& k : o.unsetEnv)
                if (k == key)
                    return true;
            return false;
        };
        std::vector<std::string> env;
        for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        {
            std::string entry (*e);
            if (! dropped (entry))
                env.push_back (std::move (entry));
        }
        for (auto& k : setKeys)
            env.push_back ((k + "=" + o.setEnv.getValue (k, {})).toStdString());
        return env;
    }

    // A bare program name looked up in the child's PATH; a name with a "/" as
    // it is. Empty when nothing executable is found.
    std::string resolveProgram (const juce::String& name, const std::vector<std::string>& env)
    {
        if (name.containsChar ('/'))
            return name.toStdString();
        std::string path = "/usr/local/bin:/usr/bin:/bin";
        for (auto& e : env)
            if (e.rfind ("PATH=", 0) == 0)
                path = e.substr (5);
        size_t start = 0;
        while (start <= path.size())
        {
            auto end = path.find (':', start);
            if (end == std::string::npos)
                end = path.size();
            const auto dir = end > start ? path.substr (start, end - start) : std::string (1, '.');
            const auto candidate = dir + "/" + name.toStdString();
            struct stat st {};
            if (::stat (candidate.c_str(), &st) == 0 && S_ISREG (st.st_mode)
                && ::access (candidate.c_str(), X_OK) == 0)
                return candidate;
            start = end + 1;
        }
        return {};
    }

    int readFd (int fd, bool& eof, void* buffer, int maxBytes)
    {
        if (fd < 0 || eof || maxBytes <= 0)
            return fd < 0 || eof ? -1 : 0;
        for (;;)
        {
            const auto n = ::read (fd, buffer, (size_t) maxBytes);
            if (n > 0)
                return (int) n;
            if (n == 0)
            {
                eof = true;
                return -1;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            eof = true;
            return -1;
        }
    }
} // namespace

Subprocess::~Subprocess()
{
    release();
}

bool Subprocess::start (const juce::StringArray& argv)
{
    Options o;
    o.argv = argv;
    return start (o);
}

bool Subprocess::start (const Options& o)
{
    release();
    {
        std::lock_guard<std::mutex> g (stateLock);
        error.clear();
        status = 0;
    }
    childPid = 0;
    exited = false;
    outEof = errEof = false;

    auto fail = [this] (const juce::String& why) {
        std::lock_guard<std::mutex> g (stateLock);
        error = why;
        return false;
    };

    if (o.argv.isEmpty() || o.argv[0].isEmpty())
        return fail ("no program given");
    if (o.workingDirectory != juce::File() && ! o.workingDirectory.isDirectory())
        return fail ("working folder not found: " + o.workingDirectory.getFullPathName());

    const auto env = childEnvironment (o);
    const auto program = resolveProgram (o.argv[0], env);
    if (program.empty())
        return fail ("program not found: " + o.argv[0]);

    std::vector<std::string> args;
    for (auto& a : o.argv)
        args.push_back (a.toStdString());
    std::vector<char*> argvPtrs, envPtrs;
    for (auto& a : args)
        argvPtrs.push_back (const_cast<char*> (a.c_str()));
    argvPtrs.push_back (nullptr);
    for (auto& e : env)
        envPtrs.push_back (const_cast<char*> (e.c_str()));
    envPtrs.push_back (nullptr);

    int outPipe[2] = { -1, -1 }, errPipe[2] = { -1, -1 }, inPipe[2] = { -1, -1 };
    auto closeAll = [&] {
        for (int* p : { outPipe, errPipe, inPipe })
        {
            closeFd (p[0]);
            closeFd (p[1]);
        }
    };
    const bool piped = o.output == Output::merged || o.output == Output::separate;
    if ((piped && ::pipe2 (outPipe, O_CLOEXEC) != 0)
        || (o.output == Output::separate && ::pipe2 (errPipe, O_CLOEXEC) != 0)
        || (o.stdinPipe && ::pipe2 (inPipe, O_CLOEXEC) != 0))
    {
        const int e = errno;
        closeAll();
        return fail ("cannot make a pipe: " + errnoText (e));
    }

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init (&fa);
    if (o.stdinPipe)
        posix_spawn_file_actions_adddup2 (&fa, inPipe[0], 0);
    else
        posix_spawn_file_actions_addopen (&fa, 0, "/dev/null", O_RDONLY, 0);
    switch (o.output)
    {
        case Output::merged:
            posix_spawn_file_actions_adddup2 (&fa, outPipe[1], 1);
            posix_spawn_file_actions_adddup2 (&fa, outPipe[1], 2);
            break;
        case Output::separate:
            posix_spawn_file_actions_adddup2 (&fa, outPipe[1], 1);
            posix_spawn_file_actions_adddup2 (&fa, errPipe[1], 2);
            break;
        case Output::discard:
            posix_spawn_file_actions_addopen (&fa, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_adddup2 (&fa, 1, 2);
            break;
        case Output::inherit:
            break;
    }
    std::string cwd;
    if (o.workingDirectory != juce::File())
    {
        cwd = o.workingDirectory.getFullPathName().toStdString();
        posix_spawn_file_actions_addchdir_np (&fa, cwd.c_str());
    }
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    // Descriptors the program opened without close-on-exec stay out of the child.
    posix_spawn_file_actions_addclosefrom_np (&fa, 3);
#endif

    posix_spawnattr_t attr;
    posix_spawnattr_init (&attr);
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attr, &none);
    posix_spawnattr_setsigdefault (&attr, &all);
    posix_spawnattr_setpgroup (&attr, 0);
    posix_spawnattr_setflags (&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int rc = ::posix_spawn (&pid, program.c_str(), &fa, &attr, argvPtrs.data(), envPtrs.data());
    posix_spawn_file_actions_destroy (&fa);
    posix_spawnattr_destroy (&attr);

    closeFd (outPipe[1]);
    closeFd (errPipe[1]);
    closeFd (inPipe[0]);
    if (rc != 0)
    {
        closeAll();
        return fail ("cannot start " + o.argv[0] + ": " + errnoText (rc));
    }

    outFd = outPipe[0];
    errFd = errPipe[0];
    inFd = inPipe[1];
    for (int fd : { outFd, errFd })
        if (fd >= 0)
            ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
    childPid = (int) pid;
    return true;
}

juce::String Subprocess::errorText() const
{
    std::lock_guard<std::mutex> g (stateLock);
    return error;
}

void Subprocess::recordStatus (int st)
{
    status = st;
    exited = true;
}

bool Subprocess::reap (bool block)
{
    std::lock_guard<std::mutex> g (stateLock);
    const int pid = childPid.load();
    if (pid <= 0 || exited)
        return true;
    for (;;)
    {
        int st = 0;
        const pid_t r = ::waitpid (pid, &st, block ? 0 : WNOHANG);
        if (r == pid)
        {
            recordStatus (st);
            return true;
        }
        if (r == 0)
            return false;
        if (errno == EINTR)
            continue;
        // ECHILD: reaped elsewhere (SIGCHLD ignored); the status is unknown.
        recordStatus (0x7f00);
        return true;
    }
}

bool Subprocess::isRunning()
{
    return childPid.load() > 0 && ! reap (false);
}

bool Subprocess::waitForExit (int ms)
{
    const auto t0 = Clock::now();
    int pause = 1;
    while (! reap (false))
    {
        if (ms >= 0 && msSince (t0) >= ms)
            return false;
        auto wait = pause;
        if (ms >= 0)
            wait = (int) std::min<long long> (wait, std::max<long long> (1, ms - msSince (t0)));
        std::this_thread::sleep_for (std::chrono::milliseconds (wait));
        pause = std::min (pause * 2, 10);
    }
    return true;
}

int Subprocess::exitCode() const
{
    std::lock_guard<std::mutex> g (stateLock);
    return exited && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

int Subprocess::exitSignal() const
{
    std::lock_guard<std::mutex> g (stateLock);
    return exited && WIFSIGNALED (status) ? WTERMSIG (status) : 0;
}

int Subprocess::readAvailable (void* buffer, int maxBytes)
{
    return readFd (outFd, outEof, buffer, maxBytes);
}

int Subprocess::readAvailableError (void* buffer, int maxBytes)
{
    return readFd (errFd, errEof, buffer, maxBytes);
}

Subprocess::Result Subprocess::readAllUntilExit (int deadlineMs)
{
    Result r;
    const auto t0 = Clock::now();
    auto remaining = [&]() -> long long { return deadlineMs < 0 ? -1 : std::max<long long> (0, deadlineMs - msSince (t0)); };
    std::vector<char> buf (1 << 16);
    auto drain = [&] (int fd, bool& eof, std::string& into) {
        for (;;)
        {
            const int n = readFd (fd, eof, buf.data(), (int) buf.size());
            if (n <= 0)
                break;
            into.append (buf.data(), (size_t) n);
        }
    };

    bool quietAfterExit = false;
    for (;;)
    {
        pollfd fds[2];
        int n = 0;
        if (outFd >= 0 && ! outEof)
            fds[n++] = { outFd, POLLIN, 0 };
        if (errFd >= 0 && ! errEof)
            fds[n++] = { errFd, POLLIN, 0 };
        if (n == 0)
            break;
        const auto left = remaining();
        if (left == 0)
        {
            r.timedOut = true;
            break;
        }
        const int slice = (int) (left < 0 ? 100 : std::min<long long> (left, 100));
        const int pr = ::poll (fds, (nfds_t) n, slice);
        if (pr < 0 && errno != EINTR)
            break;
        if (pr > 0)
        {
            quietAfterExit = false;
            drain (outFd, outEof, r.out);
            drain (errFd, errEof, r.err);
        }
        else if (pr == 0 && ! isRunning())
        {
            // The child ended yet the pipes stay open (something it started
            // holds them): one more quiet slice, then stop reading.
            if (quietAfterExit)
                break;
            quietAfterExit = true;
        }
    }

    if (! r.timedOut && ! waitForExit ((int) remaining()))
        r.timedOut = true;
    if (r.timedOut)
    {
        kill();
        reap (true);
        drain (outFd, outEof, r.out);
        drain (errFd, errEof, r.err);
    }
    r.exitCode = exitCode();
    r.signal = exitSignal();
    return r;
}

bool Subprocess::writeToStdin (const void* data, size_t size)
{
    if (inFd < 0)
        return false;
    // A child that closed its end must not end this program with SIGPIPE:
    // block the signal for this thread and take a pending one back.
    sigset_t pipeSet, old, pending;
    sigemptyset (&pipeSet);
    sigaddset (&pipeSet, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &pipeSet, &old);
    sigpending (&pending);
    const bool wasPending = sigismember (&pending, SIGPIPE) == 1;

    bool ok = true;
    auto p = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto n = ::write (inFd, p, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        p += n;
        size -= (size_t) n;
    }
    if (! ok && errno == EPIPE && ! wasPending)
    {
        const timespec zero { 0, 0 };
        ::sigtimedwait (&pipeSet, nullptr, &zero);
    }
    pthread_sigmask (SIG_SETMASK, &old, nullptr);
    return ok;
}

void Subprocess::closeStdin()
{
    closeFd (inFd);
}

void Subprocess::signalGroup (int sig)
{
    // Under the state lock the child cannot be reaped meanwhile, so its pid
    // (and group id) cannot have been given to another process.
    std::lock_guard<std::mutex> g (stateLock);
    const int pid = childPid.load();
    if (pid > 0 && ! exited)
        if (::kill (-pid, sig) != 0)
            ::kill (pid, sig);
}

void Subprocess::terminate() { signalGroup (SIGTERM); }
void Subprocess::kill()      { signalGroup (SIGKILL); }

void Subprocess::setReader (Reader* r)
{
    std::lock_guard<std::mutex> g (readerLock);
    reader = r;
}

void Subprocess::removeReader (Reader* r)
{
    std::lock_guard<std::mutex> g (readerLock);
    if (reader == r)
        reader = nullptr;
}

void Subprocess::closePipes()
{
    closeFd (outFd);
    closeFd (errFd);
    closeFd (inFd);
}

void Subprocess::release()
{
    Reader* r = nullptr;
    {
        std::lock_guard<std::mutex> g (readerLock);
        std::swap (r, reader);
    }
    if (r != nullptr)
        r->processGoing (*this);

    if (childPid.load() > 0)
    {
        kill();
        reap (true);
    }
    closePipes();
}

juce::String describeArgv (const juce::StringArray& argv)
{
    juce::StringArray parts;
    for (auto& a : argv)
        parts.add (a.isEmpty() || a.containsAnyOf (" \t\"'") ? "'" + a.replace ("'", "'\\''") + "'" : a);
    return parts.joinIntoString (" ");
}

} // namespace veskdaw
