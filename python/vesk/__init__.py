"""What the payload's Python tools and its stand-in producer share.

Modules:
  numbers   the one rule for numbers read from files (finite or a default)
  song      reading, checking and writing song files, and atomic writes
  paths     the payload root, the renderer tq, names safe for file names
  timeline  bars, beats and seconds through a song's meter and tempo maps
  audio     WAV files, BS.1770 loudness, true peak and the master's figures
  targets   loudness targets of a master by genre
  connect   the connectors' tick grid and song building
  connect_common  the connectors' guards: bounded XML and archive reads, the
            check of every imported song, the command-line mains and
            their one-line-and-exit-2 contract
  drums     General MIDI drum notes as the program's kit voices and roles
  proc      children of a tool that end with it (parent-death signal)
  tool      log lines, one-line answers and renders for the analysis tools

Scripts find this package through a line that puts the payload's `python`
folder on sys.path, so they run alike with the payload's .venv and with
/usr/bin/python3.
"""
