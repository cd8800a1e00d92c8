#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop needs: the program,
# its desktop entry (validated when desktop-file-validate is present), its MIME types
# (compiled by update-mime-database when present), its icon, the tips file and the help pages.
set -euo pipefail
build="${1:?build folder}"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/pryx share/applications/pryx.desktop share/mime/packages/pryx.xml share/pryx/tod.tip share/pryx/Docs/index.htm share/pryx/Docs/contexts.txt share/pryx/Docs/pryx3.txt share/pryx/Docs/UserManual.pdf share/pryx/Tutorial/index.htm share/icons/hicolor/scalable/apps/pryx.svg; do
  if [ ! -e "$prefix/$f" ]; then
    echo "missing after install: $f" >&2
    exit 1
  fi
done
[ -x "$prefix/bin/pryx" ] || { echo "bin/pryx is not executable" >&2; exit 1; }
grep -q '^MimeType=.*application/x-pryx-ticker-list;' "$prefix/share/applications/pryx.desktop" \
  || { echo "the desktop entry names no ticker-list type" >&2; exit 1; }
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/pryx.desktop"
else
  echo "desktop-file-validate not found: entry not validated" >&2
fi
if command -v update-mime-database >/dev/null; then
  update-mime-database "$prefix/share/mime" >/dev/null 2>&1
  grep -q 'application/x-pryx-chart' "$prefix/share/mime/globs2" || { echo "*.cht is not in the MIME globs" >&2; exit 1; }
fi
echo "install ok"
