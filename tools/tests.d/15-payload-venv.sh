#!/usr/bin/env bash
# The payload's .venv: one made from another interpreter is made again from
# Debian's python3 with system site packages; a good one is left alone.
set -euo pipefail
src="${VESKDAW_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
scratch="$(mktemp -d -t veskdaw-venv.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

# A .venv of some other python3 (here a stand-in script outside /usr).
mkdir -p "$scratch/other/bin" "$scratch/payload/.venv/bin"
printf '#!/bin/sh\nexit 1\n' > "$scratch/other/bin/python3"
chmod +x "$scratch/other/bin/python3"
ln -s "$scratch/other/bin/python3" "$scratch/payload/.venv/bin/python"
printf 'home = %s\ninclude-system-site-packages = true\n' "$scratch/other/bin" > "$scratch/payload/.venv/pyvenv.cfg"

"$src/tools/payload-venv.sh" "$scratch/payload"
py="$scratch/payload/.venv/bin/python"
[ "$(readlink -f "$py")" = "$(readlink -f /usr/bin/python3)" ] || { echo "FAIL: .venv not made from /usr/bin/python3"; exit 1; }
"$py" - <<'PY'
import sys
assert sys.base_prefix == "/usr", sys.base_prefix
assert any(p.endswith("dist-packages") and p.startswith("/usr/lib/python3") for p in sys.path), sys.path
PY

# Idempotent: a second run leaves the good .venv untouched.
before="$(stat -c %Y.%i "$scratch/payload/.venv/pyvenv.cfg")"
sleep 1
"$src/tools/payload-venv.sh" "$scratch/payload"
[ "$(stat -c %Y.%i "$scratch/payload/.venv/pyvenv.cfg")" = "$before" ] || { echo "FAIL: a good .venv was made again"; exit 1; }

# Without the system site packages it is made again too.
sed -i 's/^include-system-site-packages = true/include-system-site-packages = false/' "$scratch/payload/.venv/pyvenv.cfg"
"$src/tools/payload-venv.sh" "$scratch/payload"
grep -q '^include-system-site-packages = true' "$scratch/payload/.venv/pyvenv.cfg" || { echo "FAIL: system site packages still hidden"; exit 1; }
echo "payload venv: ok"
