"""The Faust libraries beside the package: the effects whose filters are long
sums (the soft clipper's half-band pair, the true-peak limiter's
interpolators) compile to the same code whichever way their library is
brought in and wherever the sources lie. The compiler orders the terms of a
long sum by where its signals happen to be in memory, so a sum left to it
changes its rounding with a library line or the length of a folder's path."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

SRC = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
INSTRUMENTS = os.path.join(SRC, "instruments")
VOICES = ("fx_softclip", "fx_truepeak")
LIBRARY = 'vfx = library("vesk_fx.lib");'


def build_flags():
    """The compiler's options as the build passes them (before the class name)."""
    with open(os.path.join(SRC, "app", "dsp", "gen", "faust_gen.cmake"), encoding="utf-8") as f:
        m = re.search(r'"\$\{FAUST\}"\s+(.*?)\s+-cn\b', f.read(), re.S)
    return m.group(1).split()


class FirSums(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.faust = shutil.which("faust")
        if not cls.faust:
            raise unittest.SkipTest("the Faust compiler is not installed")
        cls.dir = tempfile.mkdtemp(prefix="veskdaw-fir-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def generated(self, root, name):
        out = os.path.join(self.dir, "out.cpp")
        r = subprocess.run([self.faust] + build_flags() + ["-cn", "Voice", "-ns", "fg_" + name,
                            "-I", os.path.join(root, "lib"), os.path.join(root, name + ".dsp"), "-o", out],
                           capture_output=True, text=True, timeout=120, cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, encoding="utf-8") as f:
            return [line for line in f if "m->declare" not in line]

    def copy_of_the_sources(self, folder):
        root = os.path.join(self.dir, folder)
        shutil.copytree(os.path.join(INSTRUMENTS, "lib"), os.path.join(root, "lib"))
        for name in VOICES:
            shutil.copy(os.path.join(INSTRUMENTS, name + ".dsp"), root)
        return root

    def test_the_code_does_not_depend_on_the_library_form_or_the_sources_path(self):
        imported = self.copy_of_the_sources("global")
        for name in VOICES:
            path = os.path.join(imported, name + ".dsp")
            with open(path, encoding="utf-8") as f:
                text = f.read()
            self.assertIn(LIBRARY, text)
            # the library's names in the source's own namespace, as before environments
            with open(path, "w", encoding="utf-8") as f:
                f.write(text.replace(LIBRARY, 'import("vesk_fx.lib");').replace("vfx.", ""))
        far = self.copy_of_the_sources(os.path.join("a folder", "whose path is", "much longer than the checkout's"))
        for name in VOICES:
            with self.subTest(voice=name):
                code = self.generated(INSTRUMENTS, name)
                self.assertEqual(self.generated(imported, name), code, "the library imported")
                self.assertEqual(self.generated(far, name), code, "the sources in a longer path")


if __name__ == "__main__":
    unittest.main()
