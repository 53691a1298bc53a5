#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the browser need.
# Safe to run repeatedly: it installs only what is missing.
set -euo pipefail

PKGS=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev libsodium-dev libcurl4-openssl-dev libssl-dev
  libpsl-dev publicsuffix libre2-dev libpcre2-dev libxxhash-dev libsecret-1-dev
  qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev qt6-base-dev libgl-dev
  qt6-base-private-dev qt6-declarative-private-dev
  xvfb xauth x11-utils imagemagick libx11-dev libxcb1-dev xdg-utils
  clang libclang-rt-14-dev
  iproute2 util-linux
  chromium
  fonts-dejavu-core
  libsqlite3-dev
  lintian appstream desktop-file-utils
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi

# A machine may carry its own Node.js build (which conflicts with Debian's npm
# package): take Debian's only when no node or npm command exists.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Browser tests of the interface pages drive Debian's chromium through
# playwright-core (it never downloads a browser of its own).
if [ -f tests/pages/package.json ] && [ ! -d tests/pages/node_modules/playwright-core ]; then
  (cd tests/pages && npm install --no-audit --no-fund --silent)
fi
exit 0
