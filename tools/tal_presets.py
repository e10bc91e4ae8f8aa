#!/usr/bin/env python3
"""Loads a preset of the tal plug-ins: tal_presets.py get [--] NAME (see plugin_presets.py)."""
import sys

import plugin_presets

if __name__ == "__main__":
    sys.exit(plugin_presets.main("tal", sys.argv[1:]))
