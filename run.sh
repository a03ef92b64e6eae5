#!/usr/bin/env bash
# Installs what is missing, builds, and opens the VOKRA window.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

vokra_install "${VOKRA_BUILD_PACKAGES[@]}"
vokra_build build -DVOKRA_BUILD_TESTS=OFF

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "VOKRA is built (build/vokra), but there is no display to open its window on." >&2
  echo "Run ./run.sh from a desktop session (DISPLAY or WAYLAND_DISPLAY set)." >&2
  exit 1
fi
exec ./build/vokra
