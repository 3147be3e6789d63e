#!/usr/bin/env bash
# Installs what building and testing need, when it is missing. Sourced by
# start.sh and test.sh. As root it uses apt-get; otherwise it names the packages.
need_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        echo "Installing: ${missing[*]}"
        apt-get update -qq >/dev/null 2>&1 || true
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null || {
            echo "apt-get install ${missing[*]} failed" >&2; return 1; }
    elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        echo "Installing: ${missing[*]}"
        sudo apt-get update -qq >/dev/null 2>&1 || true
        sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    else
        echo "Please install these Debian packages first: ${missing[*]}" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        return 1
    fi
}

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libncurses-dev libiso9660-dev libxxhash-dev libarchive-dev libboost-dev)
# The catalogue site's test opens it in a real browser; without these it is
# skipped with a message, and every other test still runs.
BROWSER_PACKAGES=(chromium chromium-driver python3-selenium)
TEST_PACKAGES=(clang-format libgtest-dev python3 tzdata tmux mtools dosfstools fdisk mount faketime groff-base man-db clang libclang-rt-14-dev xorriso genisoimage zip unzip p7zip-full gcab arj arc libarchive-tools jlha-utils)
