#include "song/Subprocess.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <functional>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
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

    // What the child does between fork and exec, prepared by the parent.
    struct ChildPlan
    {
        const char* program = nullptr;
        char* const* argv = nullptr;
        char* const* envp = nullptr;
        const char* cwd = nullptr;
        int stdinFd = -1, stdoutFd = -1, stderrFd = -1;   // -1: keep the program's
        int reportFd = -1;                                 // an errno goes here on failure
        pid_t parent = 0;
    };

    [[noreturn]] void childFails (const ChildPlan& plan, int e)
    {
        while (::write (plan.reportFd, &e, sizeof e) < 0 && errno == EINTR) {}
        ::_exit (127);
    }

    // In the forked child: system calls only.
    [[noreturn]] void runChild (const ChildPlan& plan)
    {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP)
                ::sigaction (sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);

        // A group of its own, and gone with this program: the kernel kills
        // the child when the thread that forked it ends, and that thread
        // lives as long as the program (spawnChild). A program already gone
        // before the signal was armed is caught by the parent check.
        ::setpgid (0, 0);
        if (::prctl (PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != plan.parent)
            ::_exit (127);

        if (plan.cwd != nullptr && ::chdir (plan.cwd) != 0)
            childFails (plan, errno);
        const int wanted[3] = { plan.stdinFd, plan.stdoutFd, plan.stderrFd };
        for (int target = 0; target < 3; ++target)
            if (wanted[target] >= 0 && ::dup2 (wanted[target], target) < 0)
                childFails (plan, errno);
        // Descriptors the program opened without close-on-exec stay out of
        // the child (the report pipe closes at the exec as well).
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
        if (::syscall (SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
#endif
            for (int fd = 3; fd < 65536; ++fd)
                if (fd != plan.reportFd)
                    ::fcntl (fd, F_SETFD, FD_CLOEXEC);
        ::execve (plan.program, plan.argv, plan.envp);
        childFails (plan, errno);
    }

    // Every child is forked by one thread that lives as long as the program:
    // the parent-death signal fires when the forking thread ends, so a child
    // forked by a short-lived worker thread would die with that thread.
    class ForkThread
    {
    public:
        static pid_t fork (const ChildPlan& plan)
        {
            // Never destroyed: the thread may still wait here while the
            // program exits.
            static auto* self = new ForkThread();
            return self->run (plan);
        }

    private:
        ForkThread()
        {
            std::thread ([this] { loop(); }).detach();
        }

        struct Task
        {
            const ChildPlan* plan = nullptr;
            pid_t pid = -1;
            int error = 0;
            bool done = false;
        };

        pid_t run (const ChildPlan& plan)
        {
            Task task;
            task.plan = &plan;
            std::unique_lock<std::mutex> lock (mutex);
            tasks.push_back (&task);
            wake.notify_all();
            wake.wait (lock, [&task] { return task.done; });
            errno = task.error;
            return task.pid;
        }

        void loop()
        {
            // The thread's own signal mask is what the child starts with
            // until it clears it: block everything here, so no handler of
            // the program runs in the child before that.
            sigset_t all;
            sigfillset (&all);
            pthread_sigmask (SIG_BLOCK, &all, nullptr);
            std::unique_lock<std::mutex> lock (mutex);
            for (;;)
            {
                wake.wait (lock, [this] { return ! tasks.empty(); });
                auto* task = tasks.front();
                tasks.pop_front();
                const pid_t pid = ::fork();
                if (pid == 0)
                    runChild (*task->plan);
                task->error = pid < 0 ? errno : 0;
                task->pid = pid;
                task->done = true;
                wake.notify_all();
            }
        }

        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Task*> tasks;
    };

    pid_t spawnChild (const ChildPlan& plan) { return ForkThread::fork (plan); }

    // The groups of the children alive now, for a SIGTERM to the program:
    // its default action ends the program at once, and the parent-death
    // signal reaches only the direct children, not what they started.
    constexpr int maxGroups = 512;
    std::atomic<int> liveGroups[maxGroups];

    void onTerminate (int)
    {
        for (auto& g : liveGroups)
            if (const int pid = g.load(); pid > 0)
                ::kill (-pid, SIGTERM);
        // The handler was reset on entry (SA_RESETHAND): the signal raised
        // again ends the program as it would have.
        ::raise (SIGTERM);
    }

    void rememberGroup (int pid)
    {
        static const bool installed = [] {
            struct sigaction now {};
            if (::sigaction (SIGTERM, nullptr, &now) != 0 || now.sa_handler != SIG_DFL
                || (now.sa_flags & SA_SIGINFO) != 0)
                return false;   // the program handles SIGTERM itself
            struct sigaction sa {};
            sa.sa_handler = onTerminate;
            sa.sa_flags = SA_RESETHAND | SA_RESTART;
            sigemptyset (&sa.sa_mask);
            return ::sigaction (SIGTERM, &sa, nullptr) == 0;
        }();
        (void) installed;
        for (auto& g : liveGroups)
        {
            int free = 0;
            if (g.compare_exchange_strong (free, pid))
                return;
        }
    }

    void forgetGroup (int pid)
    {
        for (auto& g : liveGroups)
        {
            int mine = pid;
            if (g.compare_exchange_strong (mine, 0))
                return;
        }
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

    // Everything the child needs is made here: between fork and exec it
    // may only make system calls (the other threads' locks are not its own).
    const int devNull = ::open ("/dev/null", O_RDWR | O_CLOEXEC);
    int report[2] = { -1, -1 };
    if (devNull < 0 || ::pipe2 (report, O_CLOEXEC) != 0)
    {
        const int e = errno;
        if (devNull >= 0)
            ::close (devNull);
        closeAll();
        return fail ("cannot start " + o.argv[0] + ": " + errnoText (e));
    }
    ChildPlan plan;
    plan.program = program.c_str();
    plan.argv = argvPtrs.data();
    plan.envp = envPtrs.data();
    std::string cwd;
    if (o.workingDirectory != juce::File())
    {
        cwd = o.workingDirectory.getFullPathName().toStdString();
        plan.cwd = cwd.c_str();
    }
    plan.stdinFd = o.stdinPipe ? inPipe[0] : devNull;
    switch (o.output)
    {
        case Output::merged:   plan.stdoutFd = plan.stderrFd = outPipe[1]; break;
        case Output::separate: plan.stdoutFd = outPipe[1]; plan.stderrFd = errPipe[1]; break;
        case Output::discard:  plan.stdoutFd = plan.stderrFd = devNull; break;
        case Output::inherit:  break;
    }
    plan.reportFd = report[1];
    plan.parent = ::getpid();

    const pid_t pid = spawnChild (plan);
    const int forkErrno = errno;
    ::close (report[1]);
    ::close (devNull);
    closeFd (outPipe[1]);
    closeFd (errPipe[1]);
    closeFd (inPipe[0]);
    if (pid < 0)
    {
        ::close (report[0]);
        closeAll();
        return fail ("cannot start " + o.argv[0] + ": " + errnoText (forkErrno));
    }
    // Also set from this side, so a signal to the group reaches the child
    // even before it has run.
    ::setpgid (pid, pid);
    // The report pipe closes at the exec; an errno arrives when a step failed.
    int childErrno = 0;
    ssize_t got = 0;
    do
        got = ::read (report[0], &childErrno, sizeof childErrno);
    while (got < 0 && errno == EINTR);
    ::close (report[0]);
    if (got == (ssize_t) sizeof childErrno)
    {
        int st = 0;
        while (::waitpid (pid, &st, 0) < 0 && errno == EINTR) {}
        closeAll();
        return fail ("cannot start " + o.argv[0] + ": " + errnoText (childErrno));
    }

    outFd = outPipe[0];
    errFd = errPipe[0];
    inFd = inPipe[1];
    for (int fd : { outFd, errFd })
        if (fd >= 0)
            ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
    graceMs = std::max (0, o.stopGraceMs);
    childPid = (int) pid;
    rememberGroup ((int) pid);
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
    forgetGroup (childPid.load());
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

bool Subprocess::endedUnreaped (int waitMs)
{
    // WNOWAIT: the child stays a zombie, so its pid (the group's id) cannot
    // be given to another process before the group's last SIGKILL.
    const auto t0 = Clock::now();
    int pause = 1;
    for (;;)
    {
        {
            std::lock_guard<std::mutex> g (stateLock);
            const int pid = childPid.load();
            if (pid <= 0 || exited)
                return true;
            siginfo_t info {};
            const int r = ::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT);
            if ((r == 0 && info.si_pid == pid) || (r != 0 && errno == ECHILD))
                return true;
        }
        if (msSince (t0) >= waitMs)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (pause));
        pause = std::min (pause * 2, 10);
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
        if (graceMs > 0)
        {
            terminate();
            endedUnreaped (graceMs);
        }
        kill();   // the child when it stayed, and what it left in its group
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
