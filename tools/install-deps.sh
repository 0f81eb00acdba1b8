#!/usr/bin/env bash
# Installs the Debian packages that building and testing ZORQLT needs and that
# are missing; does nothing when all are there. As root, or through sudo.
#
#   tools/install-deps.sh          # build the program, the tests and the benchmarks
#   tools/install-deps.sh --ci     # and what .ci/run needs besides
set -euo pipefail

# The one list of what the project needs from Debian.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev libasio-dev nlohmann-json3-dev libssl-dev
                libcpp-httplib-dev libsqlite3-dev libpq-dev)
# clang and libclang-rt-14-dev (sanitizer and libFuzzer runtimes): the clang build
# and the fuzz targets; socat (pseudo-terminal pairs) and tshark (captures): the
# link tests; Chromium, its WebDriver and Selenium: the web page's browser tests;
# Python 3: those and the check of the documentation's command lines; the
# PostgreSQL server: the history's tests on a real database.
CI_PACKAGES=(clang libclang-rt-14-dev socat tshark chromium chromium-driver python3-selenium python3 postgresql)
ATTEMPTS=3
RETRY_SECONDS=10

say() { echo "install-deps: $*"; }
fail() { echo "install-deps: $*" >&2; exit 1; }

packages=("${BUILD_PACKAGES[@]}")
for arg in "$@"; do
    case "$arg" in
        --ci) packages+=("${CI_PACKAGES[@]}") ;;
        -h | --help) sed -n '2,6s/^# \{0,1\}//p' "$0"; exit 0 ;;
        *) echo "install-deps: unknown option '$arg' (usage: tools/install-deps.sh [--ci])" >&2; exit 2 ;;
    esac
done

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
    fail "needs Debian's dpkg-query and apt-get; install by hand: ${packages[*]}"
fi

# Those of the packages named that are not installed, one a line.
not_installed() {
    local pkg status
    for pkg in "$@"; do
        status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null || true)
        [ "${status:0:2}" = "ii" ] || echo "$pkg"
    done
}

mapfile -t missing < <(not_installed "${packages[@]}")
if [ "${#missing[@]}" -eq 0 ]; then
    say "all ${#packages[@]} packages installed"
    exit 0
fi
say "installing ${missing[*]}"

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || fail "not root and no sudo: run as root, or install by hand: ${missing[*]}"
    as_root=(sudo)
fi

# COMMAND...: run as root, up to $ATTEMPTS times (the mirror may be busy).
retried() {
    local attempt
    for ((attempt = 1; attempt <= ATTEMPTS; attempt++)); do
        if "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "$@" </dev/null; then return 0; fi
        if [ "$attempt" -lt "$ATTEMPTS" ]; then
            say "'$*' failed (attempt $attempt of $ATTEMPTS); again in ${RETRY_SECONDS}s"
            sleep "$RETRY_SECONDS"
        fi
    done
    fail "'$*' failed $ATTEMPTS times"
}

# tshark reads capture files only: no capture group, no setuid dumpcap.
if [[ " ${missing[*]} " == *" tshark "* ]]; then
    echo "wireshark-common wireshark-common/install-setuid boolean false" | "${as_root[@]}" debconf-set-selections
fi
retried apt-get update -q
retried apt-get install -y -q --no-install-recommends "${missing[@]}"

mapfile -t still_missing < <(not_installed "${missing[@]}")
[ "${#still_missing[@]}" -eq 0 ] || fail "still not installed: ${still_missing[*]}"
say "installed ${missing[*]}"
