#!/bin/sh
# installed-entry.sh BUILD_DIR
# Installs the build into a scratch prefix as `cmake --install` does for a
# user, and reads what the desktop reads there: the menu entry passes
# desktop-file-validate without a word (no error, warning or hint, so one
# main category), and the icon it names is in the hicolor theme, a
# well-formed SVG document.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/ovik.desktop"
[ -f "$entry" ] || fail "no desktop entry installed at $entry"

said=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate refused the entry: $said"
[ -z "$said" ] || fail "desktop-file-validate: $said"

icon=$(sed -n 's/^Icon=//p' "$entry")
[ "$icon" = ovik ] || fail "the entry names the icon \"$icon\", not ovik"
svg="$prefix/share/icons/hicolor/scalable/apps/$icon.svg"
[ -f "$svg" ] || fail "no icon installed at $svg"
python3 - "$svg" <<'PY' || fail "the icon is not an SVG document"
import sys
import xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
sys.exit(0 if root.tag == "{http://www.w3.org/2000/svg}svg" and root.get("viewBox") else 1)
PY
echo "installed entry and icon: ok"
