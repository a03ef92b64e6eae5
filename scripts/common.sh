# Shared by run.sh, test.sh and the benchmarks: installs what is missing and
# builds. Sourced, not run.

# Packages that building and running the program needs.
VOKRA_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libasio-dev qt6-base-dev libx11-dev
  libxtst-dev libgl-dev fonts-wine)
# Packages that the tests need on top: GoogleTest, clang for the fuzzer and the
# sanitizers, an X server with real client windows, a browser and a media client.
VOKRA_TEST_PACKAGES=(libgtest-dev clang libclang-rt-dev xvfb xterm xdotool x11-utils
  x11-xserver-utils chromium ffmpeg)

vokra_install() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
    return 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
}

# vokra_build DIR [cmake options...]
vokra_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}

# Starts a private Xvfb and exports DISPLAY; it is stopped when the script exits.
vokra_start_xvfb() {
  local n
  for n in $(seq 90 130); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  VOKRA_XVFB_PID=$!
  trap 'kill $VOKRA_XVFB_PID 2>/dev/null || true' EXIT
  local i
  for i in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
  export DISPLAY=":$n"
  echo "Xvfb started on $DISPLAY"
}
