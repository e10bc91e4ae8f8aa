#!/usr/bin/env python3
"""Loads an effect preset: surgefx_presets.py get [--] NAME (see plugin_presets.py)."""
import sys

import plugin_presets

if __name__ == "__main__":
    sys.exit(plugin_presets.main("surgefx", sys.argv[1:], effect=True))
