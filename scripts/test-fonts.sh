#!/usr/bin/env bash
# Writes a fontconfig file that sees only the fonts of the set-up's font packages and prints
# its path: the tests run with it (FONTCONFIG_FILE), so a machine with more fonts can never
# hide a layout that only holds with one of them. Usage: scripts/test-fonts.sh FOLDER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
folder="$(mkdir -p "$1" && cd "$1" && pwd)"
rm -rf "$folder/files"
mkdir -p "$folder/files" "$folder/cache"
# Links to the packages' own files: another package may put fonts into the same folders.
for package in $("$here/setup.sh" --font-packages); do
  dpkg-query -L "$package" | grep -Ei '\.(ttf|otf|ttc|pfb|t1)$' | while read -r file; do
    [ -f "$file" ] && ln -sf "$file" "$folder/files/"
  done
done
# The folder's path as XML text (it may hold a "&").
xml_folder=$(printf '%s' "$folder" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g')
# The system's rules (the aliases that map "Arial" or "sans-serif" to a font at hand) are
# kept; every font folder they or a user's file name is dropped for ours.
cat >"$folder/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
  <reset-dirs/>
  <dir>$xml_folder/files</dir>
  <cachedir>$xml_folder/cache</cachedir>
</fontconfig>
CONF
echo "$folder/fonts.conf"
