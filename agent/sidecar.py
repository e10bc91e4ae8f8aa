#!/usr/bin/env python3
"""The producer sidecar of VESK DAW.

Its presence marks the payload root. The producer itself is not part of this
build yet: the sidecar says so and exits.
"""
import sys


def main() -> int:
    sys.stderr.write("[sidecar] the producer is not available in this build\n")
    return 3


if __name__ == "__main__":
    sys.exit(main())
