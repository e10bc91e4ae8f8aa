"""One request, from its claim to the run's "done" event."""
import glob
import hashlib
import json
import math
import os
import random
import re
import shutil
import subprocess
import tempfile
import threading
import time
import traceback

from . import analysis
from . import edits as E
from . import genres as G
from . import picks as P
from . import parts as PT
from . import songdoc as S
from . import transcribe as X
from . import understand as U
from . import verdict as V
from vesk import paths
from vesk.proc import run as run_child


class Cancelled(Exception):
    pass


def available_voices(root):
    return {os.path.basename(p)[:-4] for p in glob.glob(os.path.join(root, "instruments", "*.dsp"))}


def find_tq(root):
    return paths.find_tq(root)


def read_song_file(path):
    """(the song, its bytes) of a song file through the package's one reader:
    its size limit, regular files only, UTF-8 with or without a byte-order
    mark or UTF-16 with one. Raises SongError with a one-line reason."""
    raw = S.read_bytes(path)
    return S.load_song_text(raw), raw


class Producer:
    def __init__(self, exchange, mock=False, pace=None, render=True):
        self.x = exchange
        self.mock = mock
        self.pace = (0.0 if mock else 0.15) if pace is None else pace
        self.render_enabled = render and not mock
        self.voices = available_voices(exchange.root)
        self.song = ""
        self.base_path = ""
        self.song_doc = {}
        self.prior_scope = (set(), set())
        self.actions = 0
        self.started = 0.0
        self.want_hf = False   # whether renders measure the share above 4 kHz (tone asks)

    # ------------------------------------------------------------ events
    def ev(self, kind, **m):
        self.x.event(kind, self.song, **m)

    def say(self, text):
        self.ev("activity", text="agent: " + text)

    def chronicle(self, role, text, verdict=None, **extra):
        """Appends one line to the song's current conversation in songs/.chat,
        which the window replays when the song is opened again."""
        if S.safe_stem(self.song) is None:
            return
        folder = os.path.join(self.x.songs, ".chat")
        try:
            os.makedirs(folder, exist_ok=True)
            conv = "main"
            try:
                with open(os.path.join(folder, self.song + ".conv"), encoding="utf-8") as f:
                    conv = f.read().strip() or "main"
            except OSError:
                pass
            if conv != "main" and not re.fullmatch(r"[A-Za-z0-9_-]{1,64}", conv):
                conv = "main"
            name = self.song + (".jsonl" if conv == "main" else "~" + conv + ".jsonl")
            line = {"role": role, "text": text, "t": round(time.time(), 3)}
            if verdict is not None:
                line["verdict"] = verdict
            line.update(extra)
            with open(os.path.join(folder, name), "a", encoding="utf-8") as f:
                f.write(json.dumps(line) + "\n")
        except OSError:
            pass

    def check_cancel(self):
        if self.x.cancelled():
            raise Cancelled()

    # ------------------------------------------------------------ entry
    def handle(self, req):
        self.started = time.time()
        self.actions = 0
        self.song = str(req.get("song", "") or "")
        kind = str(req.get("type", "") or "")
        try:
            if kind == "_bad":
                self.ev("error", text="unreadable request: " + str(req.get("error", "")))
            elif S.safe_stem(self.song) is None or self.song.startswith("_"):
                self.ev("error", text=f"no song to work on ('{self.song}')")
            elif kind == "accept":
                self.accept(req)
            elif kind == "reject":
                self.reject(req)
            elif kind in ("prompt", "make_track", "verb", "loops", "hum_topline", "audio_to_midi"):
                self.work(req, kind)
            else:
                self.say(f"'{kind}' is not something this producer does yet - ask in words instead: {U.CAPABILITIES}.")
        except Cancelled:
            self._drop_ghost()
            self.say("stopped - the song is unchanged")
        except Exception:
            tb = traceback.format_exc()
            self.x.crash(tb)
            self._drop_ghost()
            last = tb.strip().splitlines()[-1] if tb.strip() else "?"
            self.ev("error", text="the producer tripped: " + last[:200])
        finally:
            self.x.clear_cancel()
            self.x.finish()
            if kind in ("prompt", "make_track", "verb", "loops") and S.safe_stem(self.song) is not None \
                    and not self.song.startswith("_"):
                # the run's close in the conversation: a replay shows its action count
                self.chronicle("run", "", actions=self.actions)
            self.ev("done", stats={"duration_s": round(time.time() - self.started, 2), "actions": self.actions})

    # ------------------------------------------------------------ files
    def take_stem(self):
        return "_prop_" + self.song

    def _drop_ghost(self):
        for suffix in (".ghost.json",):
            try:
                os.unlink(os.path.join(self.x.songs, self.take_stem() + suffix))
            except OSError:
                pass

    def load_current(self):
        """The song asked about and its bytes, read as every reader of a song
        file reads it; a file the reader refuses raises SongError."""
        return read_song_file(self.x.song_path(self.song))

    # ------------------------------------------------------------ the verdicts
    def accept(self, req):
        take = os.path.join(self.x.songs, self.take_stem() + ".json")
        if not os.path.exists(take):
            self.ev("error", text=f"no pending take for {self.song} to keep")
            return
        try:
            kept, raw = read_song_file(take)
        except S.SongError as e:
            self.ev("error", text=f"the take file of {self.song} is broken ({e}) - kept nothing")
            return
        # The picks travel by track identity; the window applied them to the
        # take file already, so this normally changes nothing.
        reverted, held = [], 0
        if req.get("items") or req.get("held_back_notes"):
            try:
                current, _ = self.load_current()
            except (OSError, ValueError):
                current = {"tracks": []}
            before = S.song_text(kept)
            reverted, held = P.apply_picks(kept, current, req.get("items"), req.get("held_back_notes"))
            if S.song_text(kept) != before:
                raw = S.song_text(kept).encode("utf-8")
        target = self.x.song_path(self.song)
        S.write_atomic(target, raw)
        for suffix in (".json", ".wav", ".ghost.json"):
            try:
                os.unlink(os.path.join(self.x.songs, self.take_stem() + suffix))
            except OSError:
                pass
        summary = self._last_summary() or "take kept"
        if reverted:
            # name only what was kept: the take's lines about a left-out track go
            gone = P.reverted_tracks(req.get("items"))
            kept_lines = [x for x in summary.split("; ") if not any(g.lower() in x.lower() for g in gone)]
            summary = ("; ".join(kept_lines) if kept_lines else "part of the take") + \
                " (cherry-picked: left out the " + ", ".join(reverted) + ")"
        elif req.get("cherry") or req.get("held_back"):
            summary += " (cherry-picked)"
        committed = commit_history(self.x.root, self.song, f"accept proposal on {self.song}: {summary}")
        self.actions += 1
        self.ev("accepted")
        self.chronicle("verdict", summary, verdict="accept")
        self.ev("activity", text="agent done: kept - " + summary + (" (saved to the song's history)" if committed else ""))

    def reject(self, req):
        for suffix in (".json", ".wav", ".ghost.json"):
            try:
                os.unlink(os.path.join(self.x.songs, self.take_stem() + suffix))
            except OSError:
                pass
        reason = str(req.get("reason", "") or "").strip()
        self.ev("rejected")
        self.chronicle("verdict", reason, verdict="reject")
        self.say("passed - " + (f"noted: {reason}" if reason else "tell me what to change and I'll try again"))

    def _last_summary(self):
        try:
            with open(self.x.path("last_take.json"), encoding="utf-8") as f:
                d = json.load(f)
            return d.get("summary") if d.get("song") == self.song else None
        except (OSError, ValueError):
            return None

    # ------------------------------------------------------------ a take
    def work(self, req, kind):
        try:
            base, raw = self.load_current()
        except S.SongError as e:
            self.say(f"I can't read the song file of {self.song} ({e}) - nothing changed")
            return
        self.song_doc = base
        self.prior_scope = (set(), set())
        self.base_path = self.x.song_path(self.song)
        text = str(req.get("text", "") or "").strip()
        context = req.get("context") if isinstance(req.get("context"), dict) else {}
        revise = bool(req.get("revise"))
        if text:
            self.chronicle("user", text)
        if revise:
            take_path = os.path.join(self.x.songs, self.take_stem() + ".json")
            if os.path.exists(take_path):
                try:
                    base, raw = read_song_file(take_path)
                except S.SongError as e:
                    self.say(f"I can't read the pending take of {self.song} ({e}) - nothing changed")
                    return
                self.base_path = take_path
                # what the pending take already changed was asked for before
                _, touched, keys = V.diff(self.song_doc, base)
                self.prior_scope = (set(touched), set(keys))
        pin = None
        m = re.match(r"^the '(.+)' lane is the one I mean\s*\u2014\s*continue\.?$", text)
        if m:
            pending = self._pending_ask()
            if pending is None:
                self.say("I had no open question about a lane - say again what you'd like done.")
                return
            pin, text, context = m.group(1), pending["text"], pending.get("context") or {}
        seed = int.from_bytes(hashlib.sha256(raw + b"\0" + kind.encode() + b"\0" + text.encode("utf-8")).digest()[:8], "big")
        rng = random.Random(seed)

        genre_src = "agent"
        genre = G.canonical(str(req.get("genre_pref", "") or "")) or G.canonical(str(req.get("genre", "") or ""))
        if genre:
            genre_src = "user" if req.get("genre_src") == "user" or req.get("genre") else "agent"
        said = U.find_genre(text)
        if said:
            genre, genre_src = said, "request"
        if kind == "make_track" and not genre:
            genre = rng.choice(sorted(G.GENRES))
        if not genre:
            genre = G.from_tempo(float(base.get("bpm", 120) or 120))
            genre_src = "tempo"

        if kind == "make_track":
            ops = [U.Op("make_song", genre=genre)]
        elif kind == "verb":
            ops = self.verb_ops(req, base)
            if ops is None:
                return
        elif kind == "loops":
            self.loops(base, text, genre, rng, req)
            return
        elif kind == "hum_topline":
            ops = [U.Op("hum", voice="formant_vox" if "formant_vox" in self.voices else None)]
        elif kind == "audio_to_midi":
            ops = self.make_ops(req, base)
            if ops is None:
                return
        else:
            if U.asks_undo(text):
                self.say(U.UNDO_TEXT)
                return
            if U.foreign(text):
                self.say(U.FOREIGN_TEXT)
                return
            try:
                ops = U.parse(text, base, context, pin)
            except U.Ambiguous as a:
                self._remember_ask(text, context)
                self.x.candidates(self.song, a.query, a.options)
                self.say(f"which one? '{a.query}' matches " + ", ".join(o[0] for o in a.options) + " - pick a lane.")
                return
            if not ops:
                unknown, near = U.explain_unknown(text, base)
                said = ("I didn't understand " + ", ".join(f"'{w}'" for w in unknown[:6]) + " there"
                        if unknown else "I couldn't turn that into a change")
                self.say(said + ". Nearest things I can do: " + "; ".join(f'"{n}"' for n in near) + ".")
                return
            words = [op for op in ops if op.kind in ("refuse", "missing")]
            if words and len(words) == len(ops):
                take = E.Take(base, genre, rng, self.voices)
                for op in words:
                    apply_op(take, op)
                self.say(" ".join(take.lines))
                return
            unclear = [op for op in ops if op.kind == "unclear"]
            if unclear and len(unclear) == len(ops):
                self.say(f"which track should I {unclear[0].args['what']}? Name it (e.g. '{unclear[0].args['what']} the "
                         f"{(S.track_names(base) or ['bass'])[0]}').")
                return
            ops = [op for op in ops if op.kind != "unclear"]

        if kind == "prompt" and len(ops) == 1 and ops[0].kind == "make_song" and \
                any(S.plays(t) for t in base.get("tracks", []) if isinstance(t, dict)):
            self.new_song_beside(base, ops[0], genre, rng)
            return
        if genre_src in ("request", "tempo") and kind != "verb":
            self.ev("genre", genre=genre, source="agent")
        self.ev("progress", pct=5, text="reading " + self.song)
        take = E.Take(base, genre, rng, self.voices)
        take.genre_src = genre_src
        for i, op in enumerate(ops):
            self.check_cancel()
            self.apply(take, op)
            done = len(take.receipts)
            for tool, fields, summary, track in take.receipts[self.actions:done]:
                self.x.receipt(self.song, tool, fields, summary)
                self.ev("action", tool=tool, family=_family(tool), summary=summary, track=track)
            self.actions = done
            self.ghost(take)
            self.ev("progress", pct=10 + int(60 * (i + 1) / len(ops)), text=take.lines[-1] if take.lines else "working")
            if self.pace:
                time.sleep(self.pace)
        self.check_cancel()
        if not take.receipts and not take.full_write and take.song == base:
            self._drop_ghost()
            why = take.lines or (["nothing plays yet - add a part first (e.g. 'add drums')"]
                                 if not any(S.plays(t) for t in base.get("tracks", []) if isinstance(t, dict))
                                 else ["nothing to do"])
            self.say("that asks for no change here (" + "; ".join(why) + ")")
            return
        self.finish_take(take, base)

    def apply(self, take, op):
        apply_op(take, op)

    def new_song_beside(self, base, op, genre, rng):
        """A new song asked for while a song with music is open: it goes into a song file of its
        own, and the open song is left as it is."""
        g = op.args.get("genre") or genre
        stem = None
        for k in range(1, 1000):
            cand = f"{g} {k}" if k > 1 else f"new {g} song"
            if not os.path.exists(self.x.song_path(cand)) and not os.path.exists(
                    os.path.join(self.x.songs, "_prop_" + cand + ".json")):
                stem = cand
                break
        if stem is None:
            self.say("there is no free name for a new song in the songs folder - nothing written")
            return
        empty = {"version": 2, "bpm": base.get("bpm", 120), "lengthBars": 8, "tracks": []}
        take = E.Take(empty, g, rng, self.voices)
        apply_op(take, op)
        if self.render_enabled and find_tq(self.x.root) and take.full_write:
            # mixed by ear as a new song in place is, from the parts heard alone; the master
            # brings it near -14 LUFS and its true-peak limiter holds the peaks
            self.ev("progress", pct=60, text="listening to the new parts, solo")
            written = [t["name"] for t in take.song.get("tracks", []) if isinstance(t, dict) and S.notes_of(t)]
            pre = master_for(take, self.balance(take, written, empty))
            if abs(pre) >= 0.5:
                E.shift_master(take, pre)
        S.save_song(take.song, self.x.song_path(stem))
        self.actions += 1
        self.ev("action", tool="new_song", family="compose", summary=f"new song '{stem}'", track="")
        line = (f"that asks for a new song, so I started one beside this: '{stem}' ({take.lines[0] if take.lines else g}). "
                f"'{self.song}' is unchanged - open '{stem}' from the songs list to hear it.")
        self.chronicle("agent", line)
        self.ev("activity", text="agent done: " + line)

    def verb_ops(self, req, base):
        verb = str(req.get("verb", "") or "")
        args = req.get("args") if isinstance(req.get("args"), dict) else {}
        names = S.track_names(base)
        pitched = [t["name"] for t in base.get("tracks", []) if isinstance(t, dict) and not S.is_drum_track(t)]
        if verb == "humanize":
            return [U.Op("humanize", names=names)]
        if verb == "finish":
            # the chain this producer has: transitions and an ending, then the kick and bass apart
            ops = [U.Op("finish")]
            if any(S.plays(t) for t in base.get("tracks", []) if isinstance(t, dict) and S.track_role(t) == "bass"):
                ops.append(U.Op("declash"))
            return ops
        if verb == "color":
            word = str(args.get("word", ""))
            if word in ("brighter", "darker"):
                return [U.Op("tone", up=word == "brighter", amount=4.0)]
            fx = {"warmer": "fx_saturate", "brighter": "fx_hipass", "wider": "fx_widen"}.get(word)
            if not fx or not pitched:
                self.ev("verb_report", verb=verb, text=f"no colour '{word}' for this song")
                return None
            targets = [n for n in pitched if not re.search(r"bass|sub", n.lower())] if fx != "fx_saturate" else pitched
            return [U.Op("fx", names=targets or pitched, fx=fx)]
        if verb == "restyle":
            g = G.canonical(str(args.get("genre", ""))) or G.from_tempo(float(base.get("bpm", 120) or 120))
            drums = [t["name"] for t in base.get("tracks", []) if isinstance(t, dict) and S.is_drum_track(t)]
            ops = []
            if drums:
                ops.append(U.Op("remove", names=drums))
            ops.append(U.Op("add_drums", roles=None, genre=g))
            ops.append(U.Op("tempo", bpm=G.GENRES[g]["bpm"]))
            return ops
        if verb == "intensify":
            sec = str(args.get("section", ""))
            rng_bars = None
            for name, b0, b1 in _sections(base):
                if name == sec:
                    rng_bars = (b0, b1)
                    break
            drums = [t["name"] for t in base.get("tracks", []) if isinstance(t, dict) and S.is_drum_track(t)]
            if not drums:
                self.ev("verb_report", verb=verb, text="no drums to push - add drums first")
                return None
            try:
                amount = float(args.get("amount", 1))
            except (TypeError, ValueError):
                amount = 1.0
            return [U.Op("density", names=drums, factor=1.5 if amount >= 0 else 0.5, range=rng_bars)]
        if verb == "keep_jam":
            stem = S.safe_stem(str(args.get("take", "") or ""))
            path = os.path.join(self.x.songs, stem + ".json") if stem and stem.startswith("jam_") else None
            try:
                jam = S.load_song(path) if path else None
            except (OSError, ValueError):
                jam = None
            if not jam or not [t for t in jam.get("tracks", []) if isinstance(t, dict)]:
                self.ev("verb_report", verb=verb, text="no jam take '" + str(args.get("take", "")) + "' to merge")
                return None
            return [U.Op("merge_jam", jam=jam, stem=stem)]
        if verb == "prescribe":
            # the doctor's safe fixes: levels back to unity, kick and bass apart
            ops = [U.Op("gain", names=[t["name"]], delta=-float(t.get("gainDb", 0) or 0))
                   for t in base.get("tracks", []) if isinstance(t, dict) and float(t.get("gainDb", 0) or 0) > 0]
            if any(S.plays(t) for t in base.get("tracks", []) if isinstance(t, dict) and S.track_role(t) == "bass"):
                ops.append(U.Op("declash"))
            if not ops:
                self.ev("verb_report", verb=verb, text=doctor_report(base) + "\nnothing here needs a safe fix")
                return None
            return ops
        if verb == "automix":
            # mix laws by role: subs in the centre, pads wide, the bass out of the kick's way
            roles = {}
            for t in base.get("tracks", []):
                if isinstance(t, dict) and S.plays(t):
                    roles.setdefault(S.track_role(t), []).append(t["name"])
            ops = []
            if roles.get("bass"):
                ops.append(U.Op("pan", names=roles["bass"], value=0.0))
                ops.append(U.Op("declash"))
            wide = roles.get("pad", []) + roles.get("chords", [])
            if wide:
                ops.append(U.Op("fx", names=wide, fx="fx_widen"))
            if not ops:
                self.ev("verb_report", verb=verb, text="nothing plays that the mix laws touch - add parts first")
                return None
            return ops
        if verb == "doctor":
            self.ev("verb_report", verb=verb, text=doctor_report(base))
            return None
        self.ev("verb_report", verb=verb or "?", text="this producer has no '" + verb + "' verb yet")
        return None

    def make_ops(self, req, base):
        """MAKE: the named track's audio clips heard as notes on a new track beside it."""
        name = str(req.get("track", "") or "")
        track = next((t for t in base.get("tracks", []) if isinstance(t, dict) and t.get("name") == name), None)
        clips = [c for c in (track or {}).get("audioClips") or [] if isinstance(c, dict)]
        if track is None or not clips:
            self.ev("verb_report", verb="make", text=f"'{name}' has no audio to turn into notes - select a track with audio on it")
            return None
        bpm = float(base.get("bpm", 120) or 120)
        notes = []
        for c in clips:
            path = X.clip_file(self.x.root, self.base_path, str(c.get("file", "") or ""))
            if path is None:
                continue
            try:
                notes += X.notes_from_audio(path, bpm, float(c.get("startBeat", 0) or 0))
            except (OSError, ValueError) as e:
                self.say(f"MAKE could not read {os.path.basename(path)}: {e}")
        if not notes:
            self.ev("verb_report", verb="make", text=f"heard no pitched notes in '{name}'")
            return None
        return [U.Op("transcribed", source=name, notes=notes, lossless=req.get("mode") == "lossless")]

    def loops(self, base, text, genre, rng, req=None):
        """Loop variations of the song's groove, each a short song file of its own: drums cut from this
        genre's patterns, a bass line over the song's own key and chords, keys on the later ones. The
        ask's constraints ("HARD CONSTRAINTS: ...") shape every variation."""
        req = req or {}
        bars = _whole(req.get("bars"), 2, 1, 8)
        count = _whole(req.get("count"), 4, 1, 8)
        wants = loop_constraints(text)
        if "scenes" in wants:
            count = 6
        densities = [(0.6, 1.0, 1.4, 1.0, 0.8, 1.2)[i % 6] for i in range(count)]
        if "denser" in wants:
            densities = [max(d, 1.3) for d in densities]
        if "sparser" in wants:
            densities = [min(d, 0.7) for d in densities]
        own = {S.track_role(t): S.source_id(t) for t in base.get("tracks", []) if isinstance(t, dict)}
        items = []
        for i in range(count):
            self.check_cancel()
            sub = json.loads(json.dumps(base))
            sub["lengthBars"] = bars
            sub["tracks"] = []
            for key in ("sections", "automation", "scenes", "_loop", "_crate"):
                sub.pop(key, None)
            take = E.Take(sub, genre, random.Random(rng.random()), self.voices)
            if "melody only" not in wants:
                E.add_drums(take, density=densities[i])
            if "drums only" not in wants:
                E.add_pitched(take, "bass", density=densities[i])
                if i >= 2 or "melody only" in wants:
                    E.add_pitched(take, "chords", density=densities[i])
            if "same sounds" in wants:
                for t in take.song["tracks"]:
                    voice = own.get(S.track_role(t))
                    if voice and isinstance(t.get("source"), dict):
                        t["source"]["id"] = voice
            if not any(S.plays(t) for t in take.song["tracks"]):
                continue
            name = f"_loop_{self.song}_{i + 1}"
            take.song["_loop"] = {"from": self.song, "variation": i + 1, "ask": text, "genre": genre, "bars": bars}
            path = os.path.join(self.x.songs, name + ".json")
            S.save_song(take.song, path)
            wav = os.path.join(self.x.songs, name + ".wav")
            if not (self.render_enabled and self.render_raw(path, wav)):
                try:
                    os.unlink(wav)  # a render of an earlier loop of that name
                except OSError:
                    pass
            items.append(name)
            self.ev("progress", pct=10 + int(80 * (i + 1) / count), text=f"loop {i + 1} of {count}")
        self.actions += len(items)
        self.ev("loops", items=items)
        self.say(f"{len(items)} {bars}-bar {genre} loops - audition them, keep the ones you like")

    def ghost(self, take):
        S.save_song(take.song, os.path.join(self.x.songs, self.take_stem() + ".ghost.json"))
        self.ev("proposal_progress", ghost=self.take_stem() + ".ghost", proposal=self.take_stem())

    def finish_take(self, take, base):
        if not any(isinstance(t, dict) for t in take.song.get("tracks", [])):
            self._drop_ghost()
            self.say("that would leave the song with no tracks, so I made no take - remove tracks one at a time, "
                     "or ask for a new song (e.g. 'a new house track').")
            return
        stem = self.take_stem()
        take_path = os.path.join(self.x.songs, stem + ".json")
        wav = os.path.join(self.x.songs, stem + ".wav")
        result = None
        if self.render_enabled and find_tq(self.x.root):
            self.check_cancel()
            written = written_tracks(take, base)
            asks = getattr(take, "asks", [])
            self.want_hf = any(k == "tone" for k, _ in asks)
            # the song as it was is measured while the new parts are heard alone
            box = {}
            listener = None
            if asks:
                listener = threading.Thread(target=lambda: box.setdefault("m", self.base_measure(quiet=True)))
                listener.start()
                self.ev("progress", pct=70, text="listening to the song as it is")
            added = 0.0
            if written:
                self.ev("progress", pct=72, text="listening to the new parts, solo")
                added = self.balance(take, written, base)
            if listener is not None:
                listener.join()
            before = box.get("m")
            # The master is the user's: only a new song (nothing to keep) or an ask about the master
            # moves it. A new song's master is set from what was heard so one render usually holds.
            master_ask = any(k == "level" for k, _ in asks)
            pre = master_for(take, added) if take.full_write else 0.0
            if abs(pre) >= 0.5:
                E.shift_master(take, pre)
            first = round(float(take.song.get("masterGainDb", 0) or 0) - pre, 2)
            if has_limiter(take.song) and not has_true_peak_guard(take.song) and (written or master_ask):
                # a limiter that holds sample peaks lets the peaks between samples through: the
                # true-peak limiter goes on before the render instead of after a second one
                self.guard_peaks(take)
            S.save_song(take.song, take_path)
            self.ev("progress", pct=80, text="rendering the take")
            result = self.render(take_path, wav)
            lift = 0.0
            if result and take.full_write and result["lufs"] > -65.0:
                # nothing to keep: the master brings the new song near -14 LUFS, true peaks clear
                lift = min(-14.0 - result["lufs"], -1.0 - result["tp"] + (6.0 if has_limiter(take.song) else 0.0))
                lift = round(lift, 1) if abs(lift) >= 1.0 else 0.0
            tries = 0
            while result and tries < 3 and (abs(lift) >= 0.5 or result["tp"] > -1.0):
                if abs(lift) >= 0.5:
                    E.shift_master(take, lift)
                    lift = 0.0
                elif not has_true_peak_guard(take.song):
                    # inter-sample peaks above -1 dBTP: a true-peak limiter closes the master chain
                    self.guard_peaks(take)
                elif take.full_write or master_ask:
                    E.shift_master(take, -1.0 - result["tp"] - 0.3)
                else:
                    # the guard is there and peaks still pass: the parts this take wrote come down
                    written = written_tracks(take, base) or [n for n in take.scope_tracks if take.track(n) is not None]
                    for n in written:
                        t = take.track(n)
                        t["gainDb"] = round(float(t.get("gainDb", 0) or 0) - (result["tp"] + 1.3), 1)
                    if not written:
                        break
                S.save_song(take.song, take_path)
                self.ev("progress", pct=88, text="holding the peaks")
                result = self.render(take_path, wav) or result
                tries += 1
            if take.song.get("masterGainDb", 0) != first:
                take.lines.append(f"master {first:g} -> {take.song['masterGainDb']:g} dB"
                                  + (" to keep the total" if not master_ask else ""))
            if result and asks and before:
                # an ask that did not land gets one more push before the answer says so
                again = [(k, a) for k, a in asks if not ask_landed(k, a, before, result)]
                if again and not take.full_write:
                    for k, a in again:
                        if k == "level":
                            E.shift_master(take, a, -30.0, 12.0)
                            take.lines.append(f"pushed once more: master {take.song['masterGainDb']:g} dB")
                        elif k == "tone":
                            E.tone(take, a > 0, 4.0)
                            take.lines.pop()
                    S.save_song(take.song, take_path)
                    self.ev("progress", pct=92, text="the ask did not land yet - pushing once more")
                    result = self.render(take_path, wav) or result
                self.check_asks(take, asks, before, result)
        else:
            S.save_song(take.song, take_path)
        if result:
            self.remember_measure(take_path, result)
            self.ev("analysis", which="proposal", peak=result["peak"], clipped=result["clipped"], lufs=result["lufs"])
        # the verdict speaks of the take against the song, as the program compares them
        verdict = V.verdict(self.song_doc, take.song, take.scope_tracks | self.prior_scope[0],
                            take.scope_song | self.prior_scope[1], take.receipts, take.full_write)
        summary = "; ".join(take.lines) if take.lines else "take ready"
        try:
            S.write_atomic(self.x.path("last_take.json"), json.dumps({"song": self.song, "summary": summary[:300]}))
        except OSError:
            pass
        self._drop_ghost()
        self.ev("proposal", proposal=stem, surgical=verdict)
        self.ev("activity", text="agent done: " + summary + " - listen, then KEEP or PASS")
        self.chronicle("agent", summary + " - listen, then KEEP or PASS")

    @staticmethod
    def guard_peaks(take):
        take.song["master"] = list(take.song.get("master") or []) + [{"id": "fx_truepeak", "params": {"ceiling": -1.0}}]
        take.touch(keys=["master"])
        take.lines.append("a true-peak limiter at the end of the master holds the peaks at -1 dBTP")

    def check_asks(self, take, asks, before, after):
        """Says what a level or tone ask measured, and plainly when it did not land."""
        for kind, amount in asks:
            landed = ask_landed(kind, amount, before, after)
            if kind == "level":
                d = after["lufs"] - before["lufs"]
                word = "louder" if amount > 0 else "quieter"
                if landed:
                    take.lines.append(f"measured {d:+.1f} LU")
                else:
                    held = has_limiter(take.song)
                    take.lines.append(f"{word} did not land: measured {d:+.1f} LU" +
                                      (" - the master limiter holds the level" if held and amount > 0 else ""))
            elif kind == "tone":
                d = (after.get("hf") or 0.0) - (before.get("hf") or 0.0)
                word = "brighter" if amount > 0 else "darker"
                take.lines.append(f"share above 4 kHz {d:+.1f} dB" if landed else
                                  f"{word} did not land: the share above 4 kHz moved {d:+.1f} dB")

    def balance(self, take, written, base):
        """Sets each written part at its role's level against the parts already playing, from one
        render in which every part plays alone in a slot of its own. Returns the power (in
        loudness units, 10^(LUFS/10)) the parts that did not play before add to the song."""
        bpm = float(take.song.get("bpm", 120) or 120)
        playing = [t for t in take.song.get("tracks", []) if isinstance(t, dict) and S.plays(t) and t["name"] not in written]
        # the parts the new ones are set against (and the kick), else a few of what plays
        wanted = {"kick"}
        for n in written:
            if take.track(n) is not None:
                wanted.update(ANCHORS.get(S.track_role(take.track(n)), ()))
        others = [t["name"] for t in playing if S.track_role(t) in wanted][:6] or [t["name"] for t in playing][:4]
        names = [n for n in written if take.track(n) is not None and S.notes_of(take.track(n))] + others
        if not names:
            return 0.0
        probe, slots = analysis.solo_probe(take.song, names)
        with tempfile.TemporaryDirectory(prefix="vesk-probe-") as scratch:
            path = os.path.join(scratch, "probe.json")
            out = os.path.join(scratch, "probe.wav")
            S.save_song(probe, path)
            if not self.render_raw(path, out, ["--rate", "32000", "--bits", "16", "--tail", "0.5"]):
                return 0.0
            m = analysis.ffmpeg_measure(out, frames=True, hf=False)
        if not m or not m.get("frames"):
            return 0.0
        level = {}
        for n, (b0, b1) in zip(names, slots):
            level[n] = analysis.window_loudness(m["frames"], b0 * 60.0 / bpm, b1 * 60.0 / bpm)
        table = role_levels(take)
        heard = {n: level[n] - table.get(S.track_role(take.track(n)), -6.0) for n in others if level.get(n, -70) > -60}
        refs = sorted(heard.values())
        offset = refs[len(refs) // 2] if refs else ABSOLUTE_LEVEL
        played = {t.get("name") for t in base.get("tracks", []) if isinstance(t, dict) and S.plays(t)}
        bars = max(1, S.length_bars(take.song))
        master = float(take.song.get("masterGainDb", 0) or 0)
        wants = {}
        for n in written:
            t = take.track(n)
            if t is None or level.get(n, -70.0) <= -65.0:
                continue
            role = S.track_role(t)
            # against the part it plays with when that one is there (a lead over the keys, a bass
            # with the kick), else against the song as a whole
            near = [heard[o] for o in others if o in heard and S.track_role(take.track(o)) in ANCHORS.get(role, ())]
            wants[n] = table.get(role, -6.0) + (sorted(near)[len(near) // 2] if near else offset)
        if not others and wants:
            # nothing played before: a quiet voice of the song's core (tune, harmony, bass, kick)
            # that cannot reach its level under the fader's ceiling brings the whole song down
            # with it (the master makes the total up), so the parts keep their distances
            short = max([w - level[n] + float(take.track(n).get("gainDb", 0) or 0) - GAIN_CEILING
                         for n, w in wants.items() if S.track_role(take.track(n)) in CORE_ROLES] or [0.0])
            if short > 0:
                wants = {n: w - min(short, 8.0) for n, w in wants.items()}
        moved, added = [], 0.0
        for n, want in wants.items():
            t = take.track(n)
            delta = max(-24.0, min(24.0, want - level[n]))
            old = float(t.get("gainDb", 0) or 0)
            t["gainDb"] = round(max(-40.0, min(GAIN_CEILING, old + delta)), 1)
            if abs(t["gainDb"] - old) >= 0.5:
                moved.append(f"{n} {t['gainDb']:g} dB")
            if take.full_write or n not in played:
                cover = len({int(S.bar_at(take.song, float(x.get("start", 0)))) for x in S.notes_of(t)}) / bars
                added += 10 ** ((level[n] + t["gainDb"] - old + master) / 10.0) * min(1.0, cover)
        if moved:
            take.lines.append("levels by ear: " + ", ".join(moved))
        return added

    def _loudness_cache(self):
        try:
            with open(self.x.path("loudness_cache.json"), encoding="utf-8") as f:
                cache = json.load(f)
            return cache if isinstance(cache, dict) else {}
        except (OSError, ValueError):
            return {}

    def remember_measure(self, path, result):
        """Keeps a take's measurement under its text: once kept, it is the song the next take starts from."""
        try:
            with open(path, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
        except OSError:
            return
        cache = dict(list(self._loudness_cache().items())[-31:])
        cache[digest] = {"lufs": result["lufs"], "hf": result.get("hf")}
        try:
            S.write_atomic(self.x.path("loudness_cache.json"), json.dumps(cache))
        except OSError:
            pass

    def base_measure(self, quiet=False):
        """Loudness and tone of the song the take starts from, cached by its text."""
        path = self.base_path
        try:
            with open(path, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
        except OSError:
            return None
        cache_path = self.x.path("loudness_cache.json")
        cache = self._loudness_cache()
        if isinstance(cache.get(digest), dict) and (cache[digest].get("hf") is not None or not self.want_hf):
            return cache[digest]
        with tempfile.TemporaryDirectory(prefix="vesk-base-") as scratch:
            wav = os.path.join(scratch, "base.wav")
            if not quiet:
                self.ev("progress", pct=76, text="listening to the song as it is")
            result = self.render(path, wav, "the song", quiet=quiet)
        if result is None:
            return None
        cache = dict(list(cache.items())[-31:])
        cache[digest] = {"lufs": result["lufs"], "hf": result.get("hf", 0.0)}
        try:
            S.write_atomic(cache_path, json.dumps(cache))
        except OSError:
            pass
        return cache[digest]

    def render_raw(self, song_path, out, extra=()):
        tq = find_tq(self.x.root)
        if not tq:
            return False
        env = dict(os.environ, VESKDAW_IPC=os.path.join(os.path.dirname(out), "ipc"))
        try:
            proc = run_child([tq, "render", song_path, out] + list(extra), stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, env=env, timeout=600)
        except (OSError, subprocess.TimeoutExpired):
            return False
        return proc.returncode == 0 and os.path.exists(out)

    def render(self, song_path, wav, what="the take", quiet=False, hf=None):
        tq = find_tq(self.x.root)
        if not tq:
            self.say("…no renderer (tq) found - the take is unrendered")
            return None
        with tempfile.TemporaryDirectory(prefix="vesk-render-") as scratch:
            tmp = os.path.join(scratch, "take.wav")
            env = dict(os.environ, VESKDAW_IPC=os.path.join(scratch, "ipc"))
            try:
                proc = run_child([tq, "render", song_path, tmp], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      env=env, timeout=600)
            except (OSError, subprocess.TimeoutExpired) as e:
                self.say(f"…render failed ({e})")
                return None
            if proc.returncode != 0 or not os.path.exists(tmp):
                err = proc.stderr.decode("utf-8", "replace").strip().splitlines()
                self.say("…render failed: " + (err[-1] if err else f"exit {proc.returncode}"))
                return None
            if not quiet:
                self.ev("progress", pct=90, text="measuring " + what)
            result = analysis.measure(tmp, hf=self.want_hf if hf is None else hf)
            shutil.move(tmp, wav)
            return result

    def _pending_ask(self):
        try:
            with open(self.x.path("pending_ask.json"), encoding="utf-8") as f:
                d = json.load(f)
            return d if d.get("song") == self.song else None
        except (OSError, ValueError):
            return None

    def _remember_ask(self, text, context):
        S.write_atomic(self.x.path("pending_ask.json"), json.dumps({"song": self.song, "text": text, "context": context}))


# each role's loudness heard alone, in LU against the kick's, in a song of no stated genre
ROLE_LEVEL = dict(G.LEVELS["club"])
ABSOLUTE_LEVEL = -15.0   # the loudest part alone in a song with nothing to measure against
GAIN_CEILING = 6.0       # the most a part's fader is raised to
CORE_ROLES = ("melody", "chords", "bass", "kick")


def master_for(take, added):
    """The master gain that brings a new song whose parts add `added` (loudness power) near
    -14 LUFS: raised only as far as a limiter on the master allows."""
    if added <= 0:
        return 0.0
    return round(min(-14.0 - 10 * math.log10(added), 12.0 if has_limiter(take.song) else 0.0), 1)


def role_levels(take):
    """The levels the parts of this take are set at: the genre's own when the song is new or the
    genre was asked for (a bossa's tune over its drums, a club track's kick in front), else the
    plain table (a genre guessed from the tempo says nothing about how the song is mixed)."""
    if take.full_write or getattr(take, "genre_src", "") in ("request", "user"):
        return G.levels(take.genre)
    return ROLE_LEVEL
# the parts a new part is set against when they play
ANCHORS = {"melody": ("chords", "pad"), "pad": ("chords", "melody"), "chords": ("melody", "pad"), "bass": ("kick",),
           "kick": ("bass", "snare", "clap"), "snare": ("kick",), "clap": ("kick",), "hat": ("kick",),
           "open hat": ("kick",), "shaker": ("kick",), "ride": ("kick",), "crash": ("kick",), "perc": ("kick",)}


def _whole(value, default, lo, hi):
    try:
        n = int(value)
    except (TypeError, ValueError):
        return default
    return max(lo, min(hi, n))


_LOOP_CHIPS = {"same key": "same key", "same sounds": "same sounds", "denser": "denser", "sparser": "sparser",
               "drums only": "drums only", "melody only": "melody only", "6 variations to scenes": "scenes"}


def loop_constraints(text):
    """The loop-lab chips named after "HARD CONSTRAINTS:" in a loop ask."""
    m = re.search(r"HARD CONSTRAINTS:\s*(.*?)\s*\(every variation must respect these\)", text or "")
    if not m:
        return set()
    return {_LOOP_CHIPS[c.strip()] for c in m.group(1).split(";") if c.strip() in _LOOP_CHIPS}


def ask_landed(kind, amount, before, after):
    """Whether a level or tone ask shows in the measurement: a level ask of 2 dB or more moves
    the loudness by at least 1 LU (a smaller one by 0.5), a tone ask the share above 4 kHz by 0.5 dB."""
    if kind == "level":
        d = after["lufs"] - before["lufs"]
        want = 1.0 if abs(amount) >= 2 else 0.5
        return d >= want if amount > 0 else d <= -want
    d = (after.get("hf") or 0.0) - (before.get("hf") or 0.0)
    return d >= 0.5 if amount > 0 else d <= -0.5


def has_true_peak_guard(song):
    """True when the master ends in the true-peak limiter."""
    chain = [m for m in song.get("master") or [] if isinstance(m, dict) and not m.get("bypass")]
    return bool(chain) and chain[-1].get("id") == "fx_truepeak"


def has_limiter(song):
    return any(isinstance(m, dict) and re.search(r"limit|brickwall|truepeak", str(m.get("type", "")) + str(m.get("id", "")))
               for m in song.get("master") or [])


def written_tracks(take, base):
    """Tracks whose notes this take wrote: new tracks, filled ones and rewritten parts."""
    before = {t.get("name"): t for t in base.get("tracks", []) if isinstance(t, dict)}
    out = []
    for t in take.song.get("tracks", []):
        if not isinstance(t, dict) or not S.notes_of(t):
            continue
        n = t.get("name")
        if take.full_write or n not in before or (n in take.scope_tracks and any(
                r[0] in ("add_track", "write_notes") and r[3] == n for r in take.receipts)):
            out.append(n)
    return out


def merge_jam(take, jam, stem):
    """The tracks of a kept jam take join the song as new tracks; the song grows to hold them."""
    bars = S.length_bars(jam)
    for t in jam.get("tracks", []):
        if not isinstance(t, dict):
            continue
        trk = json.loads(json.dumps(t))
        trk["name"] = S.unique_name(take.song, "jam " + str(t.get("name", "part")))
        take.add_track(trk, "from the jam " + stem, tool="keep_jam")
    if bars > S.length_bars(take.song):
        take.song["lengthBars"] = bars
        take.touch(keys=["lengthBars"])
    take.lines.append("merged the jam " + stem)


def _add_part(take, a):
    voice = a.get("voice")
    double = bool(a.get("double")) or bool(voice and not any(
        S.source_id(t) == voice for t in take.tracks_of(a["role"] if a["role"] in ("bass", "pad", "chords") else "melody")))
    E.add_pitched(take, a["role"], voice=voice, density=a.get("density", 1.0), double=double)


def _transcribed(take, a):
    src = next((t for t in take.song.get("tracks", []) if isinstance(t, dict) and t.get("name") == a["source"]), {})
    voice = take.voice(G.GENRES[take.genre]["lead_voice"])
    trk = PT.new_track(take.song, a["source"] + " midi", voice, 0.0, a["notes"],
                       k=len(take.song.get("tracks", [])), pan=float(src.get("pan", 0) or 0))
    take.add_track(trk, f"MAKE: {len(a['notes'])} notes heard in {a['source']}"
                   + (" (spectral capture is not in this producer: plain notes)" if a.get("lossless") else ""),
                   tool="audio_to_midi")


def _master_gain(take, a):
    E.master_gain(take, a["delta"])
    take.asks.append(("level", a["delta"]))


def _tone(take, a):
    E.tone(take, a["up"], a.get("amount", 4.0))
    take.asks.append(("tone", 1 if a["up"] else -1))


def _section(take, a):
    if a.get("at") == "middle":
        E.add_section_middle(take, a["name"])
    else:
        E.add_section(take, a["name"])


def _say(take, a):
    take.lines.append(a["text"])


def _missing(take, a):
    take.lines.append(f"no {a['what']} plays in this song - add it first (e.g. 'add {a['what']}')")


# each operation of the understanding layer and what carries it out
OPS = {
    "make_song": lambda t, a: E.make_song(t, a.get("genre") or t.genre, key=a.get("key"), bpm=a.get("bpm"),
                                          skip=a.get("skip") or (), voices=a.get("voices") or {}, swing=a.get("swing"),
                                          length=a.get("length") or {}),
    "add_drums": lambda t, a: E.add_drums(t, roles=a.get("roles"), density=a.get("density", 1.0)),
    "add_part": _add_part,
    "merge_jam": lambda t, a: merge_jam(t, a["jam"], a["stem"]),
    "tempo": lambda t, a: E.set_tempo(t, a["bpm"]),
    "tempo_rel": lambda t, a: E.set_tempo(t, round(float(t.song.get("bpm", 120) or 120) * a["factor"])),
    "transpose": lambda t, a: E.transpose(t, a["semis"], a.get("names")),
    "key": lambda t, a: E.set_key(t, a["root"], a["mode"]),
    "gain": lambda t, a: E.gain(t, a["names"], a["delta"]),
    "master_gain": _master_gain,
    "pan": lambda t, a: E.pan(t, a["names"], a["value"]),
    "mute": lambda t, a: E.mute(t, a["names"], a["on"]),
    "remove": lambda t, a: E.remove(t, a["names"]),
    "fx": lambda t, a: E.add_fx(t, a["names"], a["fx"]),
    "send": lambda t, a: E.send(t, a["names"], a.get("kind", "reverb")),
    "fade": lambda t, a: E.fade(t, a["which"], a.get("bars")),
    "bars": lambda t, a: E.set_bars(t, a["bars"]),
    "bars_rel": lambda t, a: E.set_bars(t, S.length_bars(t.song) + a["delta"]),
    "swing": lambda t, a: E.set_swing(t, a["amount"]),
    "humanize": lambda t, a: E.humanize(t, a["names"], a.get("amount", 1.0)),
    "quantize": lambda t, a: E.quantize(t, a["names"], a.get("grid", 0.25)),
    "density": lambda t, a: E.density(t, a["names"], a["factor"]),
    "swing_rel": lambda t, a: E.swing_by(t, a["delta"]),
    "swing_notes": lambda t, a: E.swing_notes(t, a["names"], a["delta"]),
    "punch": lambda t, a: E.punch(t, a["names"]),
    "declash": lambda t, a: E.declash(t),
    "finish": lambda t, a: E.finish(t),
    "section": _section,
    "hum": lambda t, a: E.add_pitched(t, "melody", voice=a.get("voice"), name="hum", density=0.7, double=True),
    "transcribed": _transcribed,
    "tone": _tone,
    "revoice": lambda t, a: (E.revoice(t, a["names"], a["voice"]), E.match_levels(t, t.base, a["names"])),
    "counter": lambda t, a: E.counter(t, a.get("voice")),
    "end_chord": lambda t, a: E.end_chord(t),
    "buildup": lambda t, a: E.buildup(t, a.get("target")),
    "strip": lambda t, a: E.strip(t, a["keep"], a.get("bars")),
    "halftime": lambda t, a: E.halftime(t),
    "mood": lambda t, a: E.mood(t, a["mood"]),
    "energy": lambda t, a: E.energy(t, a["up"]),
    "movement": lambda t, a: E.movement(t, a["names"]),
    "section_length": lambda t, a: E.section_length(t, a.get("delta", 0), a.get("to")),
    "scoped_gain": lambda t, a: E.scoped_gain(t, a["names"], a["delta"]),
    "clear": lambda t, a: E.clear(t, a["names"]),
    "fill": lambda t, a: E.fill(t, a.get("target")),
    "solo": lambda t, a: E.solo(t, a.get("voice"), a.get("label") or "solo"),
    "backbeat": lambda t, a: E.backbeat(t, a.get("role", "snare")),
    "doubletime": lambda t, a: E.doubletime(t),
    "double_part": lambda t, a: E.double_part(t, a["names"], a["semis"]),
    "tempo_by": lambda t, a: E.set_tempo(t, float(t.song.get("bpm", 120) or 120) + a["delta"]),
    "refuse": _say,
    "missing": _missing,
}

# operations on notes that a named section or bar range bounds: the notes outside it are set
# aside while the operation runs and come back unchanged
RANGED = {"density", "humanize", "quantize", "transpose", "energy", "movement", "swing_notes", "halftime", "punch",
          "clear", "doubletime"}


def apply_op(take, op):
    a = op.args
    if "genre" in a and a["genre"]:
        take.genre = a["genre"]
    rng_bars = a.get("range")
    take.range = rng_bars if rng_bars else (None, None)
    run = OPS.get(op.kind)
    if run is None:
        raise ValueError("unknown operation " + op.kind)
    if op.kind not in RANGED or take.range == (None, None):
        run(take, a)
        return
    spans = [(S.bar_start(take.song, b0), S.bar_start(take.song, b1)) for b0, b1 in take.ranges()]
    inside = lambda n: any(x - 1e-9 <= E._num(n.get("start")) < y - 1e-9 for x, y in spans)
    aside, whole = {}, {}
    for t in take.song.get("tracks", []):
        if isinstance(t, dict) and S.notes_of(t):
            whole[t.get("name")] = (t["notes"], json.dumps(t["notes"]))
            aside[t.get("name")] = [n for n in S.notes_of(t) if not inside(n)]
            t["notes"] = [n for n in S.notes_of(t) if inside(n)]
    try:
        run(take, a)
    finally:
        for t in take.song.get("tracks", []):
            name = t.get("name") if isinstance(t, dict) else None
            if name not in aside:
                continue
            mine = S.notes_of(t)
            for n in mine:
                # a note nudged over the range's edge (a humanized downbeat) stays inside it
                st = E._num(n.get("start"))
                if not inside(n):
                    a, b = min(spans, key=lambda ab: min(abs(st - ab[0]), abs(st - ab[1])))
                    n["start"] = round(min(max(st, a), b - 0.01), 6)
            original, text = whole[name]
            if json.dumps([n for n in json.loads(text) if inside(n)]) == json.dumps(mine):
                t["notes"] = original   # untouched: exactly as it was
            else:
                t["notes"] = sorted(aside[name] + mine, key=lambda n: (E._num(n.get("start")), int(n.get("pitch", 0))))


def _sections(song):
    from .parts import sections
    return sections(song)


def _family(tool):
    if tool in ("add_track",):
        return "compose"
    if tool in ("add_fx", "add_send", "add_bus"):
        return "fx"
    if tool in ("set_gain", "set_pan", "set_mute", "set_master_gain", "fade"):
        return "mix"
    return "edit"


def doctor_report(song):
    from . import theory as T
    lines = []
    tracks = [t for t in song.get("tracks", []) if isinstance(t, dict)]
    key = T.parse_key(str(song.get("key", "") or ""))
    for t in tracks:
        notes = S.notes_of(t)
        if not notes and not t.get("audioClips"):
            lines.append(f"{t.get('name')}: empty track")
        if key and not S.is_drum_track(t) and notes:
            out = sum(1 for n in notes if not T.in_scale(int(n.get("pitch", 60)), *key))
            if out > len(notes) * 0.2:
                lines.append(f"{t.get('name')}: {out} of {len(notes)} notes outside {song.get('key')}")
        g = float(t.get("gainDb", 0) or 0)
        if g > 0:
            lines.append(f"{t.get('name')}: level {g:+g} dB, above unity")
    if not any(S.is_drum_track(t) for t in tracks):
        lines.append("no drums - try 'add drums'")
    return "\n".join(lines) if lines else "nothing wrong that I can see"


def commit_history(root, song, subject):
    """Commits songs/<song>.json with the subject, only in a payload that is a git
    repository of its own and has opted in; never in the source checkout."""
    opted = os.environ.get("VESKDAW_SONG_HISTORY") == "1" or os.path.exists(os.path.join(root, "agent", "history.on"))
    if not opted or not os.path.isdir(os.path.join(root, ".git")):
        return False
    if os.path.exists(os.path.join(root, "CMakeLists.txt")) or os.path.isdir(os.path.join(root, "app", "song")):
        return False
    git = shutil.which("git")
    if not git:
        return False
    try:
        top = subprocess.run([git, "rev-parse", "--show-toplevel"], cwd=root, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, timeout=20).stdout.decode().strip()
        if os.path.realpath(top) != os.path.realpath(root):
            return False
        rel = os.path.join("songs", song + ".json")
        subprocess.run([git, "add", "--", rel], cwd=root, check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        r = subprocess.run([git, "-c", "user.name=VESK producer", "-c", "user.email=producer@localhost",
                            "commit", "-q", "-m", subject, "--", rel], cwd=root, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return r.returncode == 0
    except (OSError, subprocess.SubprocessError):
        return False
