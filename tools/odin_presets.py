#!/usr/bin/env python3
"""Loads a preset of the odin plug-ins: odin_presets.py get [--] NAME (see plugin_presets.py)."""
import sys

import plugin_presets

if __name__ == "__main__":
    sys.exit(plugin_presets.main("odin", sys.argv[1:]))
