#!/usr/bin/env bash
# Builds TALLIVER when needed and starts it in a working folder of yours
# (TALLIVER_HOME, by default ~/talliver), where CONFIG.TLV is kept. When no
# drive A: is configured, A: is the sample disk in the checkout.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}"
build="$top/build/release"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLIVER_TESTS=OFF \
        -DTALLIVER_BENCH=OFF >/dev/null
fi
ninja -C "$build" talliver >/dev/null
home="${TALLIVER_HOME:-$HOME/talliver}"
mkdir -p "$home"
drives="${XDG_CONFIG_HOME:-$HOME/.config}/talliver/drives"
if [ -z "${TALLIVER_DRIVE_A:-}" ] && [ ! -e "$drives/a:" ] && [ ! -L "$drives/a:" ]; then
    export TALLIVER_DRIVE_A="$top/samples/disk-a"
fi
cd "$home"
exec "$build/talliver" "$@"
