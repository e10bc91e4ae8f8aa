#!/usr/bin/env python3
"""The snapshot runner's own failure paths, judged on stand-in programs that
behave like a snapshot run gone wrong: a failed check, a crash, a hang, a
missing picture or verdict, results an earlier run left behind."""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "snapshot_check.py")
PNG = "printf '\\211PNG\\r\\n\\032\\n0000' > \"$folder/main.png\"; echo '[snapshot] main.png 1680x1020'"
VERDICT_OK = "printf '{\"pass\": 2, \"fail\": 0}' > \"$folder/verdict.json\""


class SnapshotCheck(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="snapcheck-")
        self.folder = os.path.join(self.work, "snap")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def fake(self, body):
        """A stand-in program: called as `fake --snapshot <folder>`."""
        path = os.path.join(self.work, "fake")
        with open(path, "w") as f:
            f.write("#!/bin/bash\nfolder=\"$2\"\nmkdir -p \"$folder\"\n" + textwrap.dedent(body) + "\n")
        os.chmod(path, 0o755)
        return path

    def check(self, body, *extra, png=("main.png",), verdict=True, timeout=20):
        args = [sys.executable, CHECKER, "--folder", self.folder, "--timeout", str(timeout)]
        for name in png:
            args += ["--png", name]
        if verdict:
            args += ["--verdict", os.path.join(self.folder, "verdict.json")]
        args += list(extra) + ["--", self.fake(body), "--snapshot", self.folder]
        r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
        return r.returncode, r.stdout + r.stderr

    def assertFails(self, body, reason, *extra, **kw):
        rc, out = self.check(body, *extra, **kw)
        self.assertEqual(rc, 1, out)
        self.assertIn(reason, out)
        return out

    def test_a_clean_run_passes(self):
        rc, out = self.check(PNG + "\n" + VERDICT_OK + "\necho '[captures] PASS main.png'")
        self.assertEqual(rc, 0, out)
        self.assertIn("snapshot-check: ok", out)

    def test_failed_checks_fail_the_run(self):
        cases = [
            # the verdict counts a failure
            (PNG + "\nprintf '{\"pass\": 1, \"fail\": 1}' > \"$folder/verdict.json\"", "1 failed check(s) of 2"),
            # a FAIL line, even with a clean verdict
            (PNG + "\n" + VERDICT_OK + "\necho '[hands] FAIL BLOCK move +4 beats'", "failed check: [hands] FAIL BLOCK move"),
            # a verdict that counted nothing
            (PNG + "\nprintf '{\"pass\": 0, \"fail\": 0}' > \"$folder/verdict.json\"", "counts no checks"),
            # a torn or foreign verdict
            (PNG + "\nprintf '{\"pass\": 3, ' > \"$folder/verdict.json\"", "is not JSON"),
            (PNG + "\nprintf '{\"pass\": \"3\", \"fail\": 0}' > \"$folder/verdict.json\"", "no count 'pass'"),
            (PNG + "\nprintf '[1, 2]' > \"$folder/verdict.json\"", "no count 'pass'"),
        ]
        for body, reason in cases:
            with self.subTest(reason=reason):
                self.assertFails(body, reason)

    def test_a_crash_or_bad_status_fails_the_run(self):
        self.assertFails(PNG + "\n" + VERDICT_OK + "\nkill -SEGV $$", "killed by signal 11 (SIGSEGV)")
        self.assertFails(PNG + "\n" + VERDICT_OK + "\nkill -ABRT $$", "killed by signal 6 (SIGABRT)")
        self.assertFails(PNG + "\n" + VERDICT_OK + "\nexit 3", "ended with status 3")

    def test_a_hang_is_killed_at_its_timeout(self):
        out = self.assertFails(PNG + "\n" + VERDICT_OK + "\nexec sleep 60", "did not end within 1 s", timeout=1)
        self.assertIn("[snapshot] main.png", out, "the output so far is shown")

    def test_missing_results_fail_the_run(self):
        self.assertFails(VERDICT_OK, "no picture")
        self.assertFails(PNG, "no verdict written")
        # a file that is no PNG
        self.assertFails("echo text > \"$folder/main.png\"; echo '[snapshot] main.png 1680x1020'\n" + VERDICT_OK,
                         "is not a PNG file")
        # a picture without its line
        self.assertFails(PNG + " >/dev/null\n" + VERDICT_OK, "no \"[snapshot] main.png <w>x<h>\" line")
        # one of several pictures missing
        self.assertFails(PNG + "\n" + VERDICT_OK, "errors.png", png=("main.png", "errors.png"))
        # a line that was asked for
        self.assertFails(PNG + "\n" + VERDICT_OK, "no output line matches", "--expect-line", r"^\[a11y\] walked=\d+")

    def test_results_of_an_earlier_run_do_not_count(self):
        self.check(PNG + "\n" + VERDICT_OK)
        self.assertTrue(os.path.exists(os.path.join(self.folder, "verdict.json")))
        out = self.assertFails("echo '[snapshot] main.png 1680x1020'", "no verdict written")
        self.assertIn("no picture", out)

    def test_environment_reaches_the_program_and_lines_can_be_asked_for(self):
        body = PNG + "\n" + VERDICT_OK + "\necho \"[a11y] walked=3 mode=${VESKDAW_A11Y_CENSUS-unset}\""
        rc, out = self.check(body, "--env", "VESKDAW_A11Y_CENSUS=", "--expect-line", r"^\[a11y\] walked=\d+ mode=$")
        self.assertEqual(rc, 0, out)

    def test_usage_errors(self):
        r = subprocess.run([sys.executable, CHECKER, "--png", "main.png", "--", "true"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(r.returncode, 2)
        r = subprocess.run([sys.executable, CHECKER], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(r.returncode, 2)


if __name__ == "__main__":
    unittest.main()
