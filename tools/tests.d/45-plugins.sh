#!/usr/bin/env bash
# Hosting real plug-ins: the 17 effects of the zam-plugins package, each as
# CLAP and as VST3, render a held note through tq with no crash, no plug-in
# assertion or warning on standard error, finite output, and the same level
# in both formats (it is the same processing). A mono plug-in on a stereo
# track hears and feeds both sides. A plug-in that crashes the renderer is
# named, and the next render skips it with a message.
set -euo pipefail
tq="$VESKDAW_BUILD/tq_artefacts/Release/tq"
crasher="$VESKDAW_BUILD/app/engine/vesk_clap_test_plugin.clap"
work="$(mktemp -d -t plugins-test.XXXXXX)"
trap 'rm -rf "$work" "$VESKDAW_ROOT/.plugins-test-right.wav"' EXIT
fail() { echo "45-plugins: $*" >&2; exit 1; }

names=(ZaMaximX2 ZaMultiComp ZaMultiCompX2 ZamAutoSat ZamComp ZamCompX2 ZamDelay ZamDynamicEQ ZamEQ2
       ZamGEQ31 ZamGate ZamGateX2 ZamGrains ZamHeadX2 ZamPhono ZamTube ZamVerb)
for n in "${names[@]}"; do
  [ -f "/usr/lib/clap/$n.clap" ] && [ -d "/usr/lib/vst3/$n.vst3" ] || fail "zam-plugins is not installed (tools/setup.sh installs it): $n"
done

# one song per plug-in and format: a held organ note through the effect (half a second)
python3 - "$work" "${names[@]}" <<'PY'
import json, sys
work, names = sys.argv[1], sys.argv[2:]
def song(fx, pan=0):   # a held organ note through one effect
    return {"version": 2, "bpm": 480, "lengthBars": 1, "masterGainDb": 0, "master": [],
            "tracks": [{"name": "held", "source": {"kind": "faust", "id": "hammond_organ"}, "gainDb": -6, "pan": pan,
                        "notes": [{"start": 0, "len": 4, "pitch": 57, "vel": 0.8}],
                        "fx": [{"id": fx, "params": {}}] if fx else []}]}
for n in names:
    json.dump(song("clap:%s.clap" % n), open("%s/clap-%s.json" % (work, n), "w"))   # a bare name: the CLAP folders
    json.dump(song("vst3:%s" % n), open("%s/vst3-%s.json" % (work, n), "w"))
# a stereo clip heard on the right only, through a mono plug-in (ZamTube: one channel in and out)
import math, os, struct
rate, frames = 44100, 22050
clip = os.path.join(os.environ["VESKDAW_ROOT"], ".plugins-test-right.wav")
data = b"".join(struct.pack("<hh", 0, int(12000 * math.sin(2 * math.pi * 220 * i / rate))) for i in range(frames))
with open(clip, "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
    f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, rate, rate * 4, 4, 16))
    f.write(b"data" + struct.pack("<I", len(data)) + data)
for fmt, fx in (("clap", "clap:ZamTube.clap"), ("vst3", "vst3:ZamTube"), ("dry", "")):
    s = song(fx)
    s["tracks"][0].update({"source": {"kind": "audio"}, "notes": [],
                           "audioClips": [{"file": ".plugins-test-right.wav", "startBeat": 0, "lengthBeats": 4}]})
    json.dump(s, open("%s/right-%s.json" % (work, fmt), "w"))
PY

"$tq" scan-plugins >"$work/scan.txt" 2>&1 || fail "scan-plugins failed: $(cat "$work/scan.txt")"
for n in "${names[@]}"; do
  grep -q "name=\"$n\"" "$VESKDAW_ROOT/app/plugins_cache.xml" || fail "the scan did not find $n: $(cat "$work/scan.txt")"
done

render() {   # render <song name>: 32-bit float, no tail
  "$tq" render "$work/$1.json" "$work/$1.wav" --bits 32 --tail 0 >"$work/$1.out" 2>"$work/$1.err" \
    || { echo "$1: exit $?: $(head -c 400 "$work/$1.err")" >"$work/$1.failed"; }
}
export -f render
export tq work
printf '%s\n' "${names[@]/#/clap-}" "${names[@]/#/vst3-}" right-clap right-vst3 right-dry \
  | xargs -P 2 -I{} bash -c 'render {}'
if ls "$work"/*.failed >/dev/null 2>&1; then fail "renders failed: $(cat "$work"/*.failed)"; fi

# standard error: nothing from the plug-ins or the host but the convolution
# plug-ins' note that their impulse was made at another rate. The one
# exception is VST3 ZamAutoSat's "read > 0": the plug-in asserts on the empty
# state that the VST3 framework hands back to it while it instantiates the
# plug-in (inside the framework, before the engine sees the instance).
for f in "$work"/*.err; do
  base="$(basename "$f" .err)"
  bad="$(grep -v -E '^convolution: samplerate mismatch preset:[0-9]+ host:[0-9]+$' "$f" || true)"
  if [ "$base" = vst3-ZamAutoSat ]; then
    bad="$(echo "$bad" | grep -v -F 'assertion failure: "read > 0" in file ../../dpf/distrho/src/DistrhoPluginVST3.cpp' || true)"
  fi
  [ -z "$bad" ] || fail "$base wrote to standard error: $(echo "$bad" | head -c 400)"
done

python3 - "$work" "${names[@]}" <<'PY' || fail "output check failed"
import math, struct, sys
work, names = sys.argv[1], sys.argv[2:]
def read(path):
    data = open(path, "rb").read()
    pos, chunks = 12, {}
    while pos + 8 <= len(data):
        cid, size = data[pos:pos+4], struct.unpack("<I", data[pos+4:pos+8])[0]
        chunks[cid] = data[pos+8:pos+8+size]
        pos += 8 + size + (size & 1)
    fmt = chunks[b"fmt "]
    assert struct.unpack("<H", fmt[0:2])[0] == 3 and struct.unpack("<H", fmt[14:16])[0] == 32, path
    raw = chunks[b"data"]
    samples = struct.unpack("<%df" % (len(raw) // 4), raw)
    return samples[0::2], samples[1::2]
def db(xs):
    rms = math.sqrt(sum(x * x for x in xs) / max(1, len(xs)))
    return 20 * math.log10(rms) if rms > 0 else -200.0
bad = []
for n in names:
    levels = {}
    for fmt in ("clap", "vst3"):
        left, right = read("%s/%s-%s.wav" % (work, fmt, n))
        if not all(math.isfinite(x) for x in left + right):
            bad.append("%s %s: output not finite" % (fmt, n))
            continue
        levels[fmt] = (db(left), db(right))
        if max(levels[fmt]) < -80:
            bad.append("%s %s: silent (%.1f dB)" % (fmt, n, max(levels[fmt])))
    if len(levels) == 2:
        for side in (0, 1):
            if abs(levels["clap"][side] - levels["vst3"][side]) > 0.5:
                bad.append("%s: CLAP %.2f dB, VST3 %.2f dB (side %d)" % (n, levels["clap"][side], levels["vst3"][side], side))
# the right-only clip through a mono plug-in: both sides carry it, at one level
dry_left, dry_right = read("%s/right-dry.wav" % work)
assert db(dry_left) < -80 < db(dry_right), (db(dry_left), db(dry_right))
for fmt in ("clap", "vst3"):
    left, right = read("%s/right-%s.wav" % (work, fmt))
    if db(left) < -60 or abs(db(left) - db(right)) > 0.1:
        bad.append("mono %s: left %.1f dB, right %.1f dB" % (fmt, db(left), db(right)))
for b in bad:
    print("45-plugins:", b, file=sys.stderr)
sys.exit(1 if bad else 0)
PY

# the crash guard: a CLAP plug-in that crashes while rendering takes tq down
# and is named; the next render skips it with a message and still renders
mkdir -p "$work/clap"
cp "$crasher" "$work/clap/crasher.clap"
python3 - "$work" <<'PY'
import json, sys
json.dump({"version": 2, "bpm": 480, "lengthBars": 1, "master": [],
           "tracks": [{"name": "held", "source": {"kind": "faust", "id": "hammond_organ"},
                       "notes": [{"start": 0, "len": 4, "pitch": 57, "vel": 0.8}],
                       "fx": [{"id": "clap:crasher.clap", "params": {}}]}]}, open(sys.argv[1] + "/crash.json", "w"))
PY
rm -f "$HOME/.config/veskdaw/plugin_quarantine.json"
echo "45-plugins: the next render crashes on purpose"
set +e
CLAP_PATH="$work/clap" VESK_CLAP_TEST_MODE=crashprocess "$tq" render "$work/crash.json" "$work/crash.wav" >/dev/null 2>"$work/crash1.err"
rc=$?
set -e
[ "$rc" -ne 0 ] || fail "the crashing plug-in did not crash"
grep -qF "[guard] crashed inside plugin '$work/clap/crasher.clap' (render)" "$work/crash1.err" \
  || fail "the crash was not pinned on the plug-in: $(cat "$work/crash1.err")"
CLAP_PATH="$work/clap" "$tq" render "$work/crash.json" "$work/crash.wav" >/dev/null 2>"$work/crash2.err" \
  || fail "the render after a crash failed: $(cat "$work/crash2.err")"
grep -qF "[guard] last session died inside plugin '$work/clap/crasher.clap' - quarantined" "$work/crash2.err" \
  || fail "the crashed plug-in was not quarantined: $(cat "$work/crash2.err")"
grep -qF "tq: held: QUARANTINED after last-session crash: $work/clap/crasher.clap (retry: delete " "$work/crash2.err" \
  || fail "the render did not say it skipped the plug-in: $(cat "$work/crash2.err")"
[ -s "$work/crash.wav" ] || fail "nothing rendered after the crash"
rm -f "$HOME/.config/veskdaw/plugin_quarantine.json"
echo "45-plugins: ok"
