"""The stand-in producer of VESK DAW: turns plain requests into takes.

Modules:
  protocol    the exchange folder (requests, events, receipts, heartbeat, lock)
  songdoc     reading, writing and measuring song files kept as plain dicts
  theory      keys, scales, chord symbols, voicings
  genres      what each genre asks of drums, bass, chords and melody
  parts       the generators of new parts
  edits       the operations that change an existing song
  understand  from the user's words to a list of operations
  verdict     the surgical verdict of a take
  analysis    peak, clipping and integrated loudness of a render
  runner      one request from claim to "done"

The payload's shared package (python/vesk) is put on sys.path here.
"""
import os
import sys

_SHARED = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "python")
if _SHARED not in sys.path:
    sys.path.insert(0, _SHARED)
