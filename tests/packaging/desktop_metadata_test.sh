#!/usr/bin/env bash
# The desktop file and the AppStream metadata as installed validate without
# errors, and they fit together and with the installed programs and icons.
# Usage: desktop_metadata_test.sh BUILD_DIR CMAKE
# shellcheck source=tests/packaging/lib.sh
source "$(dirname "$0")/lib.sh"
need desktop-file-validate appstreamcli
build=$1
cmake=$2
DESTDIR=$work "$cmake" --install "$build" --prefix /usr --component window >/dev/null
share=$work/usr/share
desktop=$share/applications/dorvi.desktop
metainfo=$share/metainfo/dorvi.metainfo.xml

# Hints (advice on style) pass; errors and warnings do not.
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
! grep -E 'error:|warning:' <<<"$report" || fail "desktop-file-validate: $report"

# The one warning we keep: the metadata's id is "dorvi", not a reversed domain
# name, since the project has no domain of its own.
report=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || true
echo "$report"
! grep -E '^E:' <<<"$report" || fail "appstreamcli reports errors"
! grep -E '^W:' <<<"$report" | grep -v 'cid-desktopapp-is-not-rdns' || fail "appstreamcli reports new warnings"

# The menu entry starts an installed program, shows an installed icon, and is
# the one the metadata launches.
key() { sed -n "s/^$1=//p" "$desktop"; }
exec_line=$(key Exec)
[ "$exec_line" = "dorvi %f" ] || fail "Exec is \"$exec_line\", not \"dorvi %f\""
[ -x "$work/usr/bin/${exec_line%% *}" ] || fail "Exec names no installed program"
icon=$(key Icon)
for file in "48x48/apps/$icon.png" "scalable/apps/$icon.svg"; do
  [ -f "$share/icons/hicolor/$file" ] || fail "Icon=$icon: hicolor/$file is not installed"
done
grep -qF '<launchable type="desktop-id">dorvi.desktop</launchable>' "$metainfo" ||
  fail "the metadata does not launch dorvi.desktop"
for binary in dorvi dorvi-convert; do
  grep -qF "<binary>$binary</binary>" "$metainfo" || fail "the metadata does not name $binary"
done
echo "OK: desktop file and metadata"
