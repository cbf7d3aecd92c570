#!/usr/bin/env bash
# Checks what a user installs: `cmake --install` into a temporary DESTDIR
# (its file list, the tools only as a component), the desktop entry and
# AppStream metadata validated, the Debian package's contents, dependencies
# and lintian, the launcher on a fresh data folder without a display, and,
# as root, the package installed and removed again with apt.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
build=build/package
id=example.orvane.talvexa

deb=$(bash scripts/package.sh | tail -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "check-install: $*" >&2
    exit 1
}

echo "== cmake --install into a DESTDIR"
DESTDIR="$work/root" cmake --install "$build" >/dev/null
(cd "$work/root" && find . \( -type f -o -type l \) | sed 's|^\./|/|' | sort) >"$work/files"
cat >"$work/expected" <<LIST
/usr/bin/talvexa
/usr/bin/talvexa-cli
/usr/bin/talvexa-launch
/usr/lib/systemd/user/talvexa-daily.service
/usr/lib/systemd/user/talvexa-daily.timer
/usr/share/applications/$id.desktop
/usr/share/doc/talvexa/README.md
/usr/share/doc/talvexa/changelog.gz
/usr/share/doc/talvexa/copyright
/usr/share/icons/hicolor/128x128/apps/$id.png
/usr/share/icons/hicolor/16x16/apps/$id.png
/usr/share/icons/hicolor/24x24/apps/$id.png
/usr/share/icons/hicolor/256x256/apps/$id.png
/usr/share/icons/hicolor/32x32/apps/$id.png
/usr/share/icons/hicolor/48x48/apps/$id.png
/usr/share/icons/hicolor/64x64/apps/$id.png
/usr/share/icons/hicolor/scalable/apps/$id.svg
/usr/share/metainfo/$id.metainfo.xml
LIST
diff -u "$work/expected" "$work/files" || fail "installed files differ from the list"
grep -q "ExecStart=.*/usr/bin/talvexa-cli" "$work/root/usr/lib/systemd/user/talvexa-daily.service" ||
    fail "the daily service does not start /usr/bin/talvexa-cli"

DESTDIR="$work/tools" cmake --install "$build" --component tools >/dev/null
for tool in talvexa-create-store talvexa-demo-store talvexa-fake-engine; do
    [ -x "$work/tools/usr/bin/$tool" ] || fail "--component tools lacks $tool"
done

echo "== desktop entry and AppStream metadata"
desktop-file-validate "$work/root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/$id.metainfo.xml"

echo "== the package: $deb"
dpkg-deb -I "$deb"
dpkg-deb -c "$deb" | awk '{print $1, $6}'
depends=$(dpkg-deb -f "$deb" Depends)
for needed in fonts-noto-cjk qt6-translations-l10n libqt6webenginewidgets6 libqt6charts6 libcurl4; do
    grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed"
done
diff -u "$work/files" <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | sort) ||
    fail "the package holds other files than cmake --install"
lintian --fail-on error --tag-display-limit 0 "$deb"

echo "== the launcher on a fresh data folder, without a display"
data="$work/home/data"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_DATA_HOME="$data" \
    "$work/root/usr/bin/talvexa-launch" --version | grep -qx "talvexa [0-9.]*" ||
    fail "the launcher did not pass --version through"
[ -f "$data/talvexa/setting.dat" ] || fail "the launcher made no store"
[ "$(stat -c %a "$data/talvexa")" = 700 ] || fail "the store folder is not the user's alone"
"$work/root/usr/bin/talvexa-cli" domains --store "$data/talvexa/setting.dat" >/dev/null ||
    fail "the launcher's store does not open"
before=$(sha256sum "$data/talvexa/setting.dat")
env -u DISPLAY HOME="$work/home" XDG_DATA_HOME="$data" "$work/root/usr/bin/talvexa-launch" --version >/dev/null
[ "$(sha256sum "$data/talvexa/setting.dat")" = "$before" ] || fail "the launcher changed an existing store"

if [ "$(id -u)" -eq 0 ]; then
    echo "== installed and removed with apt"
    trap 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq talvexa >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
    /usr/bin/talvexa --version
    /usr/bin/talvexa-cli --version
    dpkg -L talvexa >"$work/owned"
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq talvexa >/dev/null
    while read -r path; do
        [ -f "$path" ] && fail "$path is still there after removal"
    done <"$work/owned"
fi
echo "check-install: all checks passed"
