#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, only when one is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git clang-format lld
  # core libraries
  libboost-dev libboost-system-dev nlohmann-json3-dev libexpected-dev libfmt-dev
  libpcre2-dev libpugixml-dev libuchardet-dev zlib1g-dev libssl-dev liblz4-dev
  libhowardhinnant-date-dev libcurl4-openssl-dev libicu-dev libsystemd-dev
  libsdbus-c++-dev libqrencode-dev libva-dev libmpv-dev libsdl2-dev libarchive-dev
  # the phone companion's keys, text and pointer (XTest)
  libxtst-dev
  # remote input: the active window (xcb), the device nodes (libudev, libevdev), and the test's
  # uinput devices
  libxcb1-dev libudev-dev libevdev-dev python3-evdev
  # the subtitle sync's cross-correlation
  libfftw3-dev
  # interface
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-tools-dev qt6-tools-dev-tools libqt6opengl6-dev libgl-dev libxkbcommon-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qttest qml6-module-qtquick-shapes qml6-module-qtqml qml6-module-qtquick-dialogs qml6-module-qtqml-models
  # the retro home's blurred backdrop (FastBlur)
  qml6-module-qt5compat-graphicaleffects
  # the folder pickers' own dialog where the desktop has none (Qt Quick Dialogs' non-native one)
  qml6-module-qt-labs-folderlistmodel
  fonts-manrope
  # the emoji in stream titles (💾, 👤)
  fonts-noto-color-emoji
  # the trailer page's embedded web view
  qml6-module-qtwebengine qt6-webengine-dev
  # tests
  libgtest-dev libgmock-dev googletest libbenchmark-dev libcpp-httplib-dev
  python3 openssl curl xvfb xauth x11-utils xdotool openbox desktop-file-utils xdg-utils dbus
  # torrents: the engine, the seeder peer of its tests, their media, the benchmark's reference server
  libtorrent-rasterbar-dev python3-libtorrent ffmpeg nginx-light
  # the player the torrent tests play a served stream with
  mpv
  # a second client of the media controls on the session bus
  playerctl
  # the subtitle sync's speech fixture and its WAV files, and the wake lock's private session bus
  espeak-ng sox dbus-daemon
  # the notification daemon that shows the new-episode alerts in their end-to-end test
  dunst
  # the calendar export's reader in its tests
  python3-icalendar
  # the phone of the companion tests
  python3-websockets
  # the multicast DNS peers (receivers and a browser) of the tests, in namespaces of their own
  python3-zeroconf iproute2
  # the libretro core information files the option-file reader is tested on
  libretro-core-info
  # libraries the unpacked libretro cores below link against (mgba: inih)
  libinih1
  # the retro player's speed and state-file reference: RetroArch, run with null drivers
  retroarch
  # the retro player's overlay text: FreeType and DejaVu Sans Mono Bold
  libfreetype-dev fonts-dejavu-core
  # the retro player's zipped and 7z games in its tests, and bsdtar as the unpacking reference
  zip 7zip libarchive-tools
  # the retro player's shader presets: glslang to SPIR-V, SPIRV-Cross back to GLSL
  glslang-dev glslang-tools spirv-cross libspirv-cross-c-shared-dev
  # the retro player's OpenGL cores: EGL headers, and Mesa's software driver for the headless probe
  libegl-dev libegl-mesa0 libgl1-mesa-dri
  # the retro game databases the library scan's tests write (MessagePack)
  python3-msgpack
  # live TV: the guide fixtures checked and merged by xmltv's tools, expat as the guide benchmark's
  # floor, and the time zones of the hockey tests
  xmltv-util libexpat1-dev tzdata
  # refresh-rate matching (XRandR) and its tests on a real X server with real modes: Xorg's dummy
  # driver, and xrandr to read the current mode back
  libxrandr-dev xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  # the outside players: VLC (its lua http interface is in vlc-data) and mpv, run by their tests
  vlc-bin vlc-plugin-base
)

# The add-on peer of the tests runs on node and installs its packages with npm; a machine that
# already has a node of its own keeps it.
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The libretro cores the retro player's tests load, and the libretro API header. Their packages
# depend on a frontend we don't want, so they are fetched and unpacked into a cache folder, not
# installed; the build finds them through VT_RETRO_DEPS.
retro_deps="${XDG_CACHE_HOME:-$HOME/.cache}/vantrel-deps/retro"
retro_packages=(libretro-gambatte libretro-nestopia libretro-mgba libretro-beetle-pce-fast retroarch-dev)
if [ "$(cat "$retro_deps/.done" 2>/dev/null)" != "${retro_packages[*]}" ]; then
  mkdir -p "$retro_deps/debs"
  # A machine whose package lists are missing or stale fetches them once and tries again.
  (cd "$retro_deps/debs" && apt-get download "${retro_packages[@]}") ||
    { "${sudo_cmd[@]}" apt-get update -q && (cd "$retro_deps/debs" && apt-get download "${retro_packages[@]}"); }
  for deb in "$retro_deps"/debs/*.deb; do dpkg-deb -x "$deb" "$retro_deps/root"; done
  echo "${retro_packages[*]}" >"$retro_deps/.done"
fi
