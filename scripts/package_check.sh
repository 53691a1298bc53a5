#!/usr/bin/env bash
# Checks the Debian package the way a user meets it: lintian, the desktop
# entry and AppStream validators on its files, then apt-get install (which
# pulls the computed dependencies), /usr/bin/tovra --version, one scripted
# session of the installed program under Xvfb (a page loads and the trace
# shows it), apt-get purge, and nothing of it left under /usr.
#
# Installing needs root or password-less sudo; without them the check says so
# and is skipped. A machine that already has a tovra package keeps it: the
# check is skipped rather than replace or purge someone's install.
set -uo pipefail
BUILD="${1:-build-release}"
DEB=$(ls -1 "$BUILD"/tovra_*.deb 2>/dev/null | head -n1)
fail() { echo "package check: FAILED: $*" >&2; exit 1; }
[ -n "$DEB" ] || fail "no tovra_*.deb in $BUILD (run make package)"
DEB=$(cd "$(dirname "$DEB")" && pwd)/$(basename "$DEB")

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tovra-package-check-XXXXXX")
XVFB=""
cleanup() {
  [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# --- the package's own files, before anything is installed
dpkg-deb -x "$DEB" "$WORK/root" || fail "dpkg-deb cannot unpack $DEB"
desktop-file-validate "$WORK/root/usr/share/applications/tovra.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$WORK"/root/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"
# Errors fail the check; warnings and notes are printed for the reader.
LINTIAN=$(lintian --tag-display-limit 0 "$DEB" 2>/dev/null)
[ -n "$LINTIAN" ] && echo "$LINTIAN"
echo "$LINTIAN" | grep -q '^E: ' && fail "lintian reports errors"
echo "package check: lintian, desktop-file-validate and appstreamcli pass"

# --- can this machine install packages?
SUDO=""
if [ "$(id -u)" != "0" ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO="sudo -n"
  else
    echo "package check: SKIPPED: installing needs root or password-less sudo, and this user has neither"
    exit 0
  fi
fi
if dpkg-query -W -f='${Status}' tovra 2>/dev/null | grep -q "installed"; then
  echo "package check: SKIPPED: a tovra package is installed here already; it is left as it is"
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
find /usr -xdev 2>/dev/null | sort >"$WORK/usr-before"
dpkg-deb -c "$DEB" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | grep -v '^/$' | sort >"$WORK/package-paths"
purge() { $SUDO apt-get purge -y -qq tovra >/dev/null 2>&1; }

echo "package check: apt-get install $DEB"
$SUDO apt-get install -y -qq "$DEB" >"$WORK/apt-install.log" 2>&1 || { cat "$WORK/apt-install.log"; fail "apt-get install"; }
trap 'purge; cleanup' EXIT

VERSION=$(/usr/bin/tovra --version) || fail "/usr/bin/tovra --version exited $?"
echo "package check: $VERSION"
WANT="Tovra $(dpkg-deb -f "$DEB" Version)"
[ "$VERSION" = "$WANT" ] || fail "--version says \"$VERSION\", the package is \"$WANT\""

# --- one scripted session of the installed program under Xvfb
S="$WORK/session"
mkdir -p "$S/data" "$S/tmp" "$S/config" "$S/runtime" "$S/home"
chmod 700 "$S/runtime"
printf '<!doctype html><title>Packaged</title><p>Installed from the package.</p>\n' >"$S/page.html"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 3>"$S/display" &
XVFB=$!
for _ in $(seq 1 100); do [ -s "$S/display" ] && break; sleep 0.1; done
[ -s "$S/display" ] || fail "Xvfb did not start"
[ "$(id -u)" = "0" ] && export QTWEBENGINE_DISABLE_SANDBOX=1
# The quit key after 20 s ends the session; a loaded machine gets 60 s more.
DISPLAY=":$(head -n1 "$S/display")" HOME="$S/home" TOVRA_DATA="$S/data" TOVRA_TRACE=1 TMPDIR="$S/tmp" \
XDG_CONFIG_HOME="$S/config" XDG_RUNTIME_DIR="$S/runtime" TOVRA_UPDATE_DELAY=3600 \
TOVRA_TEST_HOOKS=1 TOVRA_TEST_KEYS=W TOVRA_TEST_KEYS_DELAY=20 \
  /usr/bin/tovra "file://$S/page.html" >"$S/browser.log" 2>&1 &
BROWSER=$!
TRACE="$S/tmp/tovra-trace.txt"
for _ in $(seq 1 800); do
  grep -q "tab 1 done file://$S/page.html" "$TRACE" 2>/dev/null && break
  kill -0 "$BROWSER" 2>/dev/null || break
  sleep 0.1
done
for _ in $(seq 1 800); do kill -0 "$BROWSER" 2>/dev/null || break; sleep 0.1; done
kill -0 "$BROWSER" 2>/dev/null && { kill "$BROWSER"; echo "package check: the browser did not quit; stopped" >&2; }
wait "$BROWSER"
CODE=$?
if ! grep -q "tab 1 done file://$S/page.html" "$TRACE" 2>/dev/null; then
  sed 's/^/  log: /' "$S/browser.log" >&2
  [ -f "$TRACE" ] && sed 's/^/  trace: /' "$TRACE" >&2
  fail "the installed program did not load the page"
fi
[ "$CODE" = "0" ] || fail "the installed program exited $CODE"
echo "package check: the installed program loaded a page under Xvfb and exited 0"
grep "tab 1 done" "$TRACE" | sed 's/^/  trace: /'

# --- purge, and nothing of it left under /usr
$SUDO apt-get purge -y -qq tovra >"$WORK/apt-purge.log" 2>&1 || { cat "$WORK/apt-purge.log"; fail "apt-get purge"; }
trap cleanup EXIT
left=$(while read -r p; do [ -e "$p" ] || [ -L "$p" ] && ! grep -qx "$p" "$WORK/usr-before" && echo "$p"; done <"$WORK/package-paths")
[ -z "$left" ] || fail "left after purge: $left"
find /usr -xdev 2>/dev/null | sort >"$WORK/usr-after"
# The icon and menu caches are the system's own, rebuilt by their triggers.
new=$(comm -13 "$WORK/usr-before" "$WORK/usr-after" | grep -v -e '/icon-theme\.cache$' -e '/mimeinfo\.cache$')
[ -z "$new" ] || fail "new under /usr after purge: $new"
dpkg-query -W tovra >/dev/null 2>&1 && fail "dpkg still knows tovra"
echo "package check: purged; nothing of it is left under /usr"
