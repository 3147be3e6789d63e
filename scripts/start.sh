#!/usr/bin/env bash
# Builds TALLIVER when needed and starts it in a working folder of yours
# (TALLIVER_HOME, by default ~/talliver), where CONFIG.TLV is kept. When no
# drive A: is configured, A: is the sample disk in the checkout. Arguments
# go to the program as they are; a command (--add, --report, ...) runs in
# the folder it was typed in, so its paths mean what they say there. What
# the build says goes to standard error, so that a command's output can be
# piped or redirected even on the first start.
set -eu
exec 3>&1 1>&2
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}"
build="$top/build/release"
if [ ! -f "$build/build.ninja" ]; then
    echo "Building TALLIVER in $build; the first build takes a minute or so."
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLIVER_TESTS=OFF \
        -DTALLIVER_BENCH=OFF >/dev/null
    ninja -C "$build" talliver
else
    # A build takes a while: it is announced once and shows its progress.
    # ninja's own lines of a build with nothing to do (and CMake's check of
    # the source folders) are dropped, so an up-to-date start says nothing.
    set -o pipefail
    ninja -C "$build" talliver 2>&1 | {
        announced=""
        while IFS= read -r line; do
            case $line in
            *"Entering directory"* | *"globbed directories"* | *"no work to do"*) continue ;;
            esac
            if [ -z "$announced" ]; then
                echo "Building TALLIVER in $build ..."
                announced=yes
            fi
            printf '%s\n' "$line"
        done
    }
    set +o pipefail
fi
exec 1>&3 3>&-
case "${1:-}" in
--*) exec "$build/talliver" "$@" ;;
esac
home="${TALLIVER_HOME:-$HOME/talliver}"
mkdir -p "$home"
drives="${XDG_CONFIG_HOME:-$HOME/.config}/talliver/drives"
if [ -z "${TALLIVER_DRIVE_A:-}" ] && [ ! -e "$drives/a:" ] && [ ! -L "$drives/a:" ]; then
    export TALLIVER_DRIVE_A="$top/samples/disk-a"
fi
cd "$home"
exec "$build/talliver" "$@"
