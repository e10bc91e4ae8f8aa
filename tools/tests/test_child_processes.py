"""The tools' children end with them: the package's process helper on real
processes (a parent killed with -9, a time limit, an interrupted wait, a
group of the child's own, pass_fds), and the tools that start renders and
decodes through it."""

import os
import signal
import subprocess
import sys
import textwrap
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "python"))

from vesk import proc  # noqa: E402


def alive(pid):
    """True while pid runs (a zombie counts as gone)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def gone_soon(pid, seconds=30.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not alive(pid):
            return True
        time.sleep(0.02)
    return False


def python_parent(script):
    """A Python process running script (with the package importable) that
    prints one line of pids; returns the process and those pids."""
    code = "import sys; sys.path.insert(0, %r)\n" % os.path.join(ROOT, "python") + textwrap.dedent(script)
    p = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    line = p.stdout.readline()
    return p, [int(x) for x in line.split()]


class ChildrenEndWithTheTool(unittest.TestCase):
    def setUp(self):
        self.leftover = []

    def tearDown(self):
        for pid in self.leftover:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def test_a_killed_tool_takes_its_children(self):
        for own_group in (False, True):
            with self.subTest(own_group=own_group):
                parent, pids = python_parent(f"""
                    import time
                    from vesk import proc
                    c = proc.start(['sleep', '60'], own_group={own_group})
                    print(c.pid, flush=True)
                    time.sleep(60)
                """)
                self.leftover += pids
                self.assertTrue(len(pids) == 1 and alive(pids[0]), pids)
                parent.kill()
                parent.wait()
                parent.stdout.close()
                self.assertTrue(gone_soon(pids[0]), "the child outlived its killed tool")

    def test_run_answers_as_subprocess_run(self):
        r = proc.run(["sh", "-c", "echo out; echo err >&2; exit 3"], capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (3, "out\n", "err\n"))
        r = proc.run(["cat"], input=b"piped", stdout=subprocess.PIPE)
        self.assertEqual(r.stdout, b"piped")
        with self.assertRaises(subprocess.CalledProcessError):
            proc.run(["false"], check=True)
        r, w = os.pipe()
        try:
            got = proc.run(["sh", "-c", f"echo through >&{w}"], pass_fds=(w,))
            os.close(w)
            w = -1
            self.assertEqual((got.returncode, os.read(r, 64)), (0, b"through\n"))
        finally:
            os.close(r)
            if w >= 0:
                os.close(w)

    def test_a_time_limit_kills_and_reaps_the_group(self):
        t0 = time.monotonic()
        with self.assertRaises(subprocess.TimeoutExpired) as caught:
            proc.run(["sh", "-c", "sleep 60 & echo $!; wait"], stdout=subprocess.PIPE, timeout=0.5, own_group=True)
        self.assertLess(time.monotonic() - t0, 30)   # the sleep's minute, not the limit
        grandchild = int(caught.exception.output.split()[0])
        self.leftover.append(grandchild)
        self.assertTrue(gone_soon(grandchild), "the child's own child outlived the limit")

    def test_an_interrupted_wait_kills_the_child(self):
        # A SIGTERM that the tool turns into SystemExit (as the connectors do)
        # arrives while it waits for its child.
        parent, pids = python_parent("""
            import os, signal, sys, threading, time
            from vesk import proc
            def term(*_):
                raise SystemExit(143)
            signal.signal(signal.SIGTERM, term)
            r, w = os.pipe()
            def report():
                # the child's pid once the wait has started it (a loaded
                # machine may take a while to get there)
                end = time.monotonic() + 60
                while time.monotonic() < end:
                    for name in os.listdir('/proc'):
                        if name.isdigit() and name != str(os.getpid()):
                            try:
                                if open(f'/proc/{name}/stat').read().split()[3] == str(os.getpid()):
                                    print(name, flush=True)
                                    return
                            except OSError:
                                pass
                    time.sleep(0.02)
            threading.Thread(target=report, daemon=True).start()
            proc.run(['sleep', '60'])
        """)
        self.leftover += pids
        self.assertEqual(len(pids), 1)
        parent.send_signal(signal.SIGTERM)
        self.assertEqual(parent.wait(10), 143)
        parent.stdout.close()
        self.assertFalse(alive(pids[0]), "the child was left running after the tool ended")

    def test_a_killed_tool_takes_its_render_or_decode(self):
        # Each tool that starts a long render or decode, run in a Python
        # process killed with -9 while a stand-in renderer (or ffmpeg) runs.
        import tempfile
        with tempfile.TemporaryDirectory(prefix="vesk-proc-test-") as d:
            fake = os.path.join(d, "bin")
            os.makedirs(fake)
            marker = os.path.join(d, "started")
            for name in ("tq", "ffmpeg"):
                with open(os.path.join(fake, name), "w") as f:
                    f.write(f"#!/bin/sh\necho $$ > {marker}.tmp && mv {marker}.tmp {marker}\nexec sleep 60\n")
                os.chmod(os.path.join(fake, name), 0o755)
            os.makedirs(os.path.join(d, "songs"))
            song = os.path.join(d, "songs", "s.json")
            with open(song, "w") as f:
                f.write('{"name": "s", "bpm": 120, "tracks": []}')
            noise = os.path.join(d, "noise.bin")
            with open(noise, "wb") as f:
                f.write(b"not audio at all" * 64)
            tools = os.path.join(ROOT, "tools")
            cases = {
                "export_master": f"import export_master; export_master.main(['s', {d + '/out.wav'!r}])",
                "stems_import": f"import stems_import; stems_import.load_audio({noise!r})",
                "retune": f"import retune; retune.run_tq({{}}, {noise!r}, 44100, 600)",
                "musicxml_write": f"import musicxml_write; musicxml_write.score_model({song!r})",
                "vesk.tool": f"from vesk import tool; tool.render({song!r}, {d + '/o.wav'!r}, timeout=600)",
            }
            env = dict(os.environ, VESKDAW_TQ=os.path.join(fake, "tq"), VESKDAW_ROOT=d,
                       PATH=fake + os.pathsep + os.environ.get("PATH", ""))
            for name, call in cases.items():
                with self.subTest(name):
                    if os.path.exists(marker):
                        os.unlink(marker)
                    code = f"import sys; sys.path[:0] = [{tools!r}, {os.path.join(ROOT, 'python')!r}]; {call}"
                    p = subprocess.Popen([sys.executable, "-c", code], env=env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                    end = time.monotonic() + 30
                    while not os.path.exists(marker) and p.poll() is None and time.monotonic() < end:
                        time.sleep(0.02)
                    if not os.path.exists(marker):
                        p.kill()
                        self.fail(f"{name} never started its child: {p.communicate()[1][-800:]!r}")
                    with open(marker) as f:
                        child = int(f.read())
                    self.leftover.append(child)
                    p.kill()
                    p.wait()
                    p.stderr.close()
                    self.assertTrue(gone_soon(child), f"the child of {name} outlived it")


if __name__ == "__main__":
    unittest.main()
