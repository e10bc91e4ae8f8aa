#!/usr/bin/env python3
"""Local speech-to-text for voice mode, on Debian's pocketsphinx.

Two ways to run it:

  voice_dictate.py --serve --dir FOLDER [--log FILE]
      The server. It takes FOLDER/voice_req.json, a JSON object
      {"raw": slice path, "rate": 16000, "gen": n, "beam": 1 or 5}, deletes
      it, transcribes the raw slice (signed 16-bit little-endian mono) and
      answers in FOLDER/voice_res.json (written through a temporary file and
      a rename) with {"gen": n, "text": words} or {"gen": n, "error": why}.
      It ends after VESKDAW_STT_IDLE_S seconds without a request (86400 when
      unset or empty). With --log its output is appended to FILE.

  voice_dictate.py --raw FILE
      One transcription: prints {"gen": 0, "text": words} (or "error") as one
      JSON line on standard output.

Beam 1 asks for a quick, rougher decode (the partial words while the user
still speaks); beam 5 for the careful one at the end of an utterance.

By default it listens for the producer's phrases only (voice_phrases.txt
beside this tool, or --phrases FILE / VESKDAW_STT_PHRASES, one phrase a line,
"#" comments), which makes known commands exact; --free (or VESKDAW_STT_FREE=1)
lets the whole English language model listen.
Phrases with words the dictionary does not know are left out.
"""

import argparse
import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

from vesk import song as vsong  # noqa: E402

RATE = 16000


def model_dir():
    env = os.environ.get("VESKDAW_STT_MODEL", "").strip()
    if env:
        return env
    return "/usr/share/pocketsphinx/model/en-us"


class Transcriber:
    """Decoders made once per beam and kept while the process runs."""

    def __init__(self, phrases_file=None):
        self.phrases_file = phrases_file
        self.decoders = {}
        self.grammar_path = None

    def _load_dictionary(self, path):
        words = set()
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                parts = line.split(None, 1)
                if parts:
                    words.add(parts[0].split("(")[0].lower())
        return words

    def grammar(self, dict_path):
        """The JSGF text of the phrase list, or None without one."""
        if not self.phrases_file:
            return None
        known = self._load_dictionary(dict_path)
        kept = []
        with open(self.phrases_file, encoding="utf-8") as f:
            for line in f:
                line = line.split("#", 1)[0].strip().lower()
                words = [w for w in "".join(c if c.isalnum() or c in " '" else " " for c in line).split()]
                if words and all(w in known for w in words):
                    kept.append(" ".join(words))
        if not kept:
            raise RuntimeError("no usable phrase in " + self.phrases_file)
        return "#JSGF V1.0;\n\ngrammar phrases;\n\npublic <phrase> = " + " | ".join(kept) + ";\n"

    def decoder(self, beam):
        quick = beam <= 1
        if quick in self.decoders:
            return self.decoders[quick]
        try:
            from pocketsphinx import Decoder
        except ImportError as e:
            raise RuntimeError("pocketsphinx is missing (install python3-pocketsphinx and pocketsphinx-en-us)") from e
        base = model_dir()
        hmm = os.path.join(base, "en-us")
        dic = os.path.join(base, "cmudict-en-us.dict")
        lm = os.path.join(base, "en-us.lm.bin")
        for p in (hmm, dic):
            if not os.path.exists(p):
                raise RuntimeError("speech model missing: " + p + " (install pocketsphinx-en-us)")
        config = Decoder.default_config()
        config.set_string("-hmm", hmm)
        config.set_string("-dict", dic)
        config.set_string("-logfn", os.devnull)
        grammar = self.grammar(dic)
        if grammar:
            if self.grammar_path is None:
                import tempfile
                fd, self.grammar_path = tempfile.mkstemp(prefix="veskdaw-phrases-", suffix=".gram")
                with os.fdopen(fd, "w") as f:
                    f.write(grammar)
            config.set_string("-jsgf", self.grammar_path)
        else:
            if not os.path.exists(lm):
                raise RuntimeError("language model missing: " + lm + " (install pocketsphinx-en-us)")
            config.set_string("-lm", lm)
        if quick:
            config.set_float("-beam", 1e-30)
            config.set_float("-wbeam", 1e-20)
        d = Decoder(config)
        self.decoders[quick] = d
        return d

    def transcribe(self, pcm, beam=5):
        if len(pcm) < 2:
            return ""
        d = self.decoder(beam)
        d.start_utt()
        step = 8192
        for i in range(0, len(pcm), step):
            d.process_raw(pcm[i:i + step], False, False)
        d.end_utt()
        hyp = d.hyp()
        return (hyp.hypstr if hyp is not None else "").strip()

    def close(self):
        if self.grammar_path:
            try:
                os.unlink(self.grammar_path)
            except OSError:
                pass


def answer_for(transcriber, request):
    """The answer object of one request object."""
    gen = request.get("gen", 0) if isinstance(request, dict) else 0
    try:
        gen = int(gen)
    except (TypeError, ValueError):
        gen = 0
    if not isinstance(request, dict) or not isinstance(request.get("raw"), str):
        return {"gen": gen, "error": "bad request (no raw slice named)"}
    rate = request.get("rate", RATE)
    if rate != RATE:
        return {"gen": gen, "error": "only 16000 Hz slices are understood (got %s)" % rate}
    try:
        with open(request["raw"], "rb") as f:
            pcm = f.read()
    except OSError as e:
        return {"gen": gen, "error": "cannot read the slice: %s" % e.strerror}
    beam = request.get("beam", 5)
    try:
        beam = int(beam)
    except (TypeError, ValueError):
        beam = 5
    try:
        return {"gen": gen, "text": transcriber.transcribe(pcm, beam)}
    except RuntimeError as e:
        return {"gen": gen, "error": str(e)}


def write_atomic(path, obj):
    vsong.write_atomic(path, json.dumps(obj) + "\n")


def idle_seconds():
    value = os.environ.get("VESKDAW_STT_IDLE_S", "").strip()
    try:
        return float(value) if value else 86400.0
    except ValueError:
        return 86400.0


def serve(folder, transcriber, poll=0.03):
    req_path = os.path.join(folder, "voice_req.json")
    res_path = os.path.join(folder, "voice_res.json")
    idle = idle_seconds()
    last = time.monotonic()
    print("[ear] listening in %s (idle limit %gs)" % (folder, idle), flush=True)
    while time.monotonic() - last < idle:
        try:
            with open(req_path, encoding="utf-8") as f:
                text = f.read()
        except FileNotFoundError:
            time.sleep(poll)
            continue
        except OSError as e:
            print("[ear] cannot read the request: %s" % e, flush=True)
            time.sleep(poll)
            continue
        try:
            os.unlink(req_path)
        except OSError:
            pass
        last = time.monotonic()
        try:
            request = json.loads(text)
        except ValueError:
            print("[ear] request is not JSON: %r" % text[:200], flush=True)
            continue
        started = time.monotonic()
        answer = answer_for(transcriber, request)
        write_atomic(res_path, answer)
        print("[ear] gen %s beam %s: %s (%.2fs)" % (answer["gen"], request.get("beam"),
              answer.get("text", answer.get("error")), time.monotonic() - started), flush=True)
    print("[ear] idle for %gs - leaving" % idle, flush=True)


def default_phrases():
    """The producer's phrase list shipped beside this tool, when it is there.
    Free dictation with the packaged English model is too loose for commands."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "voice_phrases.txt")
    return path if os.path.isfile(path) else None


def main(argv=None):
    p = argparse.ArgumentParser(description="Local speech-to-text for voice mode.")
    mode = p.add_mutually_exclusive_group(required=True)
    mode.add_argument("--serve", action="store_true", help="answer requests in --dir")
    mode.add_argument("--raw", metavar="FILE", help="transcribe one raw 16 kHz mono s16le file")
    p.add_argument("--dir", help="the exchange folder (with --serve)")
    p.add_argument("--log", help="append all output to this file")
    p.add_argument("--phrases", default=os.environ.get("VESKDAW_STT_PHRASES") or None,
                   help="listen only for the phrases in this file (default: voice_phrases.txt beside this tool)")
    p.add_argument("--free", action="store_true", default=os.environ.get("VESKDAW_STT_FREE") == "1",
                   help="free dictation: the whole language model listens, no phrase list")
    p.add_argument("--beam", type=int, default=5)
    args = p.parse_args(argv)

    if args.log:
        log = open(args.log, "a", encoding="utf-8", buffering=1)
        sys.stdout = log
        sys.stderr = log

    transcriber = Transcriber(None if args.free else (args.phrases or default_phrases()))
    try:
        if args.serve:
            if not args.dir:
                p.error("--serve needs --dir")
            os.makedirs(args.dir, exist_ok=True)
            serve(args.dir, transcriber)
            return 0
        answer = answer_for(transcriber, {"raw": args.raw, "gen": 0, "rate": RATE, "beam": args.beam})
        print(json.dumps(answer), flush=True)
        return 0 if "text" in answer else 1
    finally:
        transcriber.close()


if __name__ == "__main__":
    sys.exit(main())
