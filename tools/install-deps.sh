#!/usr/bin/env bash
# Installs the Debian packages Spellrun needs to build, run and test, and only
# those that are missing, then the npm packages of package-lock.json (the
# browser build's synthesizer and the browser tests' driver) with npm ci.
# Uses sudo when not run as root.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config clang libclang-rt-dev
  # game libraries
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev libfontconfig-dev
  # the network (the stage exchange)
  libcurl4-openssl-dev
  # a font that can draw the Japanese texts, and a General MIDI soundfont
  fonts-vlgothic timgm6mb-soundfont
  # asset generation; the catalogs of the player's language (msgfmt, and
  # xgettext and msgcmp for the test that every text has its translations)
  libvorbis-dev zlib1g-dev gettext
  # tests and benchmarks (FluidSynth: the MIDI fuzz target plays what the
  # check accepts in the synthesizer the game uses)
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool libfluidsynth-dev
  # the fairness bench's wall and CPU time of each check (GNU time)
  time
  # the network tests' own HTTP server
  libcpp-httplib-dev
  # the real-window test's screenshots (xwd), window properties (xprop) and
  # picture comparison
  x11-apps x11-utils imagemagick
  # a small window manager, for the handheld test's full screen (X alone
  # leaves a window the size it asked for)
  evilwm
  # the package and its checks: library dependencies (dpkg-shlibdeps), lintian,
  # AppStream and desktop-entry validators
  dpkg-dev lintian appstream desktop-file-utils
  # the browser build (Emscripten, stb's picture and Ogg decoders; fonttools
  # and brotli cut the font to the game's characters as WOFF2; ImageMagick,
  # above, makes the page's PNG backdrops) and its tests (Debian's chromium,
  # headless)
  emscripten libstb-dev fonttools python3-brotli chromium
  # the stage exchange's server: SQLite, PostgreSQL's client library and (for
  # its tests) server, the HTTP server library, JSON; python3 and sqlite3
  # drive its tests, nftables and iproute2 cut a worker's link in one;
  # cpp-httplib is the load bench's client
  libsqlite3-dev libpqxx-dev postgresql libmicrohttpd-dev nlohmann-json3-dev
  python3 sqlite3 nftables iproute2 libcpp-httplib-dev curl
)
# Node.js and npm run the browser tests and install their packages; a
# Node.js from elsewhere that is already there is used as it is.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The npm packages, exactly as package-lock.json pins them, again whenever
# the lock file is newer than what is installed.
cd "$(dirname "$0")/.."
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
  echo "Installing the npm packages (npm ci)"
  npm ci --no-audit --no-fund --loglevel=error
fi
