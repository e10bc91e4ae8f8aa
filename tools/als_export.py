#!/usr/bin/env python3
"""Ableton Live set export; see als_io.py for what is carried over."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

from vesk import connect_common  # noqa: E402
import als_io  # noqa: E402

if __name__ == "__main__":
    sys.exit(connect_common.guarded(als_io.main_export, sys.argv[1:]))
