#!/usr/bin/env python3
"""Runs the program once in snapshot mode and judges the run.

A snapshot run never sets an exit code of its own, so this is what turns a
failed run into a failed test. The run fails when the program
  - ends with a non-zero status, is killed by a signal or outlives its time;
  - prints a check line that failed ("[tag] FAIL ...");
  - leaves no readable verdict, or one whose "fail" count is not 0, or one
    that counted no checks at all (when a verdict is asked for);
  - leaves an asked-for PNG missing, not a PNG, or without its
    "[snapshot] <name> <w>x<h>" line;
  - never prints a line that was asked for.
The verdict and the asked-for PNGs are deleted before the run, so nothing an
earlier run left behind can pass for this run's result.

usage: snapshot_check.py [--folder DIR] [--png NAME]... [--verdict FILE]
                         [--expect-line REGEX]... [--env NAME=VALUE]...
                         [--timeout SECONDS] [--xvfb] [--log FILE]
                         -- PROGRAM [ARGS...]
Exit status 0 when the run passed, 1 when it failed, 2 on a usage error.
"""

import argparse
import json
import os
import re
import signal
import subprocess
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
FAIL_LINE = re.compile(r"^\[[^\]\s]+\] FAIL\b")
TIMEOUT_STATUSES = (124, 128 + signal.SIGKILL)


def parse_args(argv):
    p = argparse.ArgumentParser(description="Run the program in snapshot mode and judge the run.")
    p.add_argument("--folder", help="the snapshot folder the PNGs are written to")
    p.add_argument("--png", action="append", default=[], help="a PNG the run must write (repeatable)")
    p.add_argument("--verdict", help="the verdict.json the run must write")
    p.add_argument("--expect-line", action="append", default=[], help="a regular expression some output line must match")
    p.add_argument("--env", action="append", default=[], help="NAME=VALUE for the program's environment")
    p.add_argument("--timeout", type=float, default=120.0, help="seconds before the program is killed")
    p.add_argument("--xvfb", action="store_true", help="run under xvfb-run -a")
    p.add_argument("--log", help="keep the program's output in this file")
    p.add_argument("program", nargs=argparse.REMAINDER)
    args = p.parse_args(argv)
    if args.program and args.program[0] == "--":
        args.program = args.program[1:]
    if not args.program:
        p.error("no program to run (give it after --)")
    if args.png and not args.folder:
        p.error("--png needs --folder")
    for item in args.env:
        if "=" not in item:
            p.error("--env wants NAME=VALUE, got %r" % item)
    return args


def clear_old_results(args):
    stale = [args.verdict] if args.verdict else []
    stale += [os.path.join(args.folder, name) for name in args.png]
    for path in stale:
        if os.path.lexists(path):
            os.remove(path)


def run_program(args):
    """Returns (status, output, timed_out); status < 0 means killed by that signal."""
    env = dict(os.environ)
    for item in args.env:
        name, value = item.split("=", 1)
        env[name] = value
    seconds = "%g" % args.timeout
    cmd = ["timeout", "-k", "5", seconds] + args.program
    if args.xvfb:
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24"] + cmd
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        out, _ = proc.communicate(timeout=args.timeout + 30)
        timed_out = proc.returncode in TIMEOUT_STATUSES
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, _ = proc.communicate()
        timed_out = True
    return proc.returncode, out.decode("utf-8", "replace"), timed_out


def describe_status(status, timed_out, timeout):
    if timed_out:
        return "did not end within %g s (killed)" % timeout
    if status < 0:
        return "was killed by signal %d (%s)" % (-status, signal.Signals(-status).name)
    if status > 128 and status - 128 < signal.NSIG:
        sig = status - 128
        return "was killed by signal %d (%s)" % (sig, signal.Signals(sig).name)
    return "ended with status %d" % status


def judge(args, status, output, timed_out):
    """Returns the list of problems with the run (empty when it passed)."""
    problems = []
    lines = output.splitlines()
    if status != 0 or timed_out:
        problems.append("the program " + describe_status(status, timed_out, args.timeout))

    for line in lines:
        if FAIL_LINE.match(line):
            problems.append("failed check: " + line)

    if args.verdict:
        problems += judge_verdict(args.verdict)

    for name in args.png:
        path = os.path.join(args.folder, name)
        if not os.path.isfile(path):
            problems.append("no picture %s" % path)
            continue
        with open(path, "rb") as f:
            head = f.read(len(PNG_SIGNATURE))
        if head != PNG_SIGNATURE:
            problems.append("%s is not a PNG file" % path)
        line = re.compile(r"^\[snapshot\] %s \d+x\d+$" % re.escape(name))
        if not any(line.match(l) for l in lines):
            problems.append("no \"[snapshot] %s <w>x<h>\" line" % name)

    for pattern in args.expect_line:
        wanted = re.compile(pattern)
        if not any(wanted.search(l) for l in lines):
            problems.append("no output line matches %r" % pattern)
    return problems


def judge_verdict(path):
    if not os.path.isfile(path):
        return ["no verdict written at %s" % path]
    try:
        with open(path, "rb") as f:
            verdict = json.loads(f.read().decode("utf-8"))
    except (ValueError, UnicodeDecodeError) as e:
        return ["the verdict %s is not JSON (%s)" % (path, e)]
    counts = {}
    for key in ("pass", "fail"):
        value = verdict.get(key) if isinstance(verdict, dict) else None
        if not isinstance(value, int) or isinstance(value, bool) or value < 0:
            return ["the verdict %s has no count %r: %s" % (path, key, json.dumps(verdict))]
        counts[key] = value
    if counts["fail"] != 0:
        return ["the verdict counts %d failed check(s) of %d" % (counts["fail"], counts["pass"] + counts["fail"])]
    if counts["pass"] == 0:
        return ["the verdict counts no checks at all"]
    return []


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    clear_old_results(args)
    status, output, timed_out = run_program(args)
    if args.log:
        with open(args.log, "w", encoding="utf-8") as f:
            f.write(output)
    problems = judge(args, status, output, timed_out)
    what = " ".join(args.env + [os.path.basename(args.program[0])] + args.program[1:])
    if problems:
        sys.stderr.write("snapshot-check: FAILED: %s\n" % what)
        for p in problems:
            sys.stderr.write("  - %s\n" % p)
        tail = output.splitlines()[-40:]
        if tail:
            sys.stderr.write("  last output lines:\n")
            for line in tail:
                sys.stderr.write("    | %s\n" % line)
        return 1
    print("snapshot-check: ok: %s" % what)
    return 0


if __name__ == "__main__":
    sys.exit(main())
