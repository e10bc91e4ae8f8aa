#!/usr/bin/env bash
# Adds VESK DAW to the desktop's application menu for this user: installs
# tools/veskdaw.desktop with its launcher's full path, and the program's icon.
# Usage: install-desktop.sh [--uninstall]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
entry="$data/applications/veskdaw.desktop"
icon="$data/icons/hicolor/256x256/apps/veskdaw.png"

if [ "${1:-}" = "--uninstall" ]; then
  rm -f "$entry" "$icon"
  echo "removed $entry"
  exit 0
fi

mkdir -p "$(dirname "$entry")"
# Exec gets the launcher's full path, quoted as desktop entries quote.
launcher="$root/tools/veskdaw-launch.sh"
quoted="\"$(printf '%s' "$launcher" | sed 's/[\\"`$]/\\\\&/g')\""
tmp="$(mktemp "$entry.XXXXXX")"
sed "s|^Exec=.*|Exec=$(printf '%s' "$quoted" | sed 's/[|&\\]/\\&/g')|" "$root/tools/veskdaw.desktop" > "$tmp"
mv "$tmp" "$entry"
chmod 0644 "$entry"
if [ -f "$root/app/resources/icon.png" ]; then
  mkdir -p "$(dirname "$icon")"
  cp "$root/app/resources/icon.png" "$icon"
fi
if command -v update-desktop-database >/dev/null; then update-desktop-database -q "$data/applications" || true; fi
echo "installed $entry"
