#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from an existing release build (build/, or BUILD_DIR=dir), installs it
# on this machine with apt-get (as root, or with sudo) and tries what it installed: the programs on
# the PATH, their versions, a short run against the build's own program, the window offscreen, the
# desktop entry, the manual pages in the package. The package is removed again at the end unless
# it was installed before.
set -uo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=../tests/check.sh
source tests/check.sh
BUILD_DIR="$(realpath "${BUILD_DIR:-build}")"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
APT=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq)

WORK="$(mktemp -d)"
chmod 700 "$WORK"
was_installed=false
dpkg-query -W -f='${Status}' quorvath 2>/dev/null | grep -q 'install ok installed' && was_installed=true
cleanup() {
    if ! $was_installed && dpkg-query -W -f='${Status}' quorvath 2>/dev/null | grep -q 'installed'; then
        $SUDO "${APT[@]}" purge quorvath > /dev/null
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

cmake --build "$BUILD_DIR" -j"$(nproc)" > /dev/null || exit 1
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$BUILD_DIR/CPackConfig.cmake")"
deb="$WORK/package/quorvath_${version}_$(dpkg --print-architecture).deb"
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$WORK/package" > "$WORK/cpack.log" 2>&1 || { cat "$WORK/cpack.log"; exit 1; }
check "cpack writes $(basename "$deb")" test -f "$deb"
[ -f "$deb" ] || { check_summary; exit 1; }

# ---- What the package holds and needs.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' > "$WORK/contents"
for f in /usr/bin/quorvath /usr/bin/quorvath-batch \
    /usr/share/man/man1/quorvath.1.gz /usr/share/man/man1/quorvath-batch.1.gz \
    /usr/share/applications/quorvath.desktop /usr/share/icons/hicolor/scalable/apps/quorvath.svg \
    /usr/share/doc/quorvath/CITATION.cff; do
    check "the package holds $f" grep -qx "$f" "$WORK/contents"
done
if [ -x "$BUILD_DIR/plot/quorvath-plot" ]; then
    check "the package holds quorvath-plot" grep -qx /usr/bin/quorvath-plot "$WORK/contents"
    check "the package holds the manual page of quorvath-plot" grep -qx /usr/share/man/man1/quorvath-plot.1.gz "$WORK/contents"
fi
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB, installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "Depends: $depends"
for d in libc6 libstdc++6 libqt6widgets6 qt6-qpa-plugins fonts-liberation; do
    check "the package depends on $d" grep -q "\(^\|, \)$d\( \|,\|$\)" <<< "$depends"
done

# ---- Installed on this machine: the programs on the PATH and what they do.
$SUDO "${APT[@]}" install "$deb" > "$WORK/apt.log" 2>&1
code=$?
check "apt-get installs the package" test "$code" -eq 0
[ "$code" -eq 0 ] || cat "$WORK/apt.log"
cd "$WORK"
check "quorvath-batch is on the PATH" test "$(command -v quorvath-batch)" = /usr/bin/quorvath-batch
check "quorvath is on the PATH" test "$(command -v quorvath)" = /usr/bin/quorvath
check "the installed quorvath-batch --version is the build's" \
    test "$(quorvath-batch --version)" = "$("$BUILD_DIR/batch/quorvath-batch" --version)"
check "quorvath-batch --version names $version" grep -qx "quorvath-batch (Quorvath) $version" <(quorvath-batch --version)
quorvath-batch --seed 7 --turns 30 --stats installed.csv --trace installed-trace.csv
check "a short run of the installed quorvath-batch succeeds" test $? -eq 0
"$BUILD_DIR/batch/quorvath-batch" --seed 7 --turns 30 --stats built.csv --trace built-trace.csv
check "the installed program gives the build's statistics, byte for byte" cmp -s installed.csv built.csv
check "the installed program gives the build's trace, byte for byte" cmp -s installed-trace.csv built-trace.csv
if grep -qx /usr/bin/quorvath-plot "$WORK/contents"; then
    check "the installed quorvath-plot --version is the build's" \
        test "$(quorvath-plot --version)" = "$("$BUILD_DIR/plot/quorvath-plot" --version)"
    QT_QPA_PLATFORM=offscreen quorvath-plot installed.csv --out charts > plot.log 2>&1
    check "the installed quorvath-plot charts the short run" test $? -eq 0
    check "the installed quorvath-plot writes PNG and SVG charts" \
        test -n "$(ls charts/*.png 2> /dev/null)" -a -n "$(ls charts/*.svg 2> /dev/null)"
fi
check "quorvath --version answers offscreen" \
    grep -qx "quorvath (Quorvath) $version" <(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen quorvath --version)
# The window itself: still running after a few seconds means its platform plugin and libraries
# were found (a missing one aborts at once).
timeout 5 env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen quorvath > window.log 2>&1
code=$?
check "the installed window starts offscreen and keeps running (exit $code)" test "$code" -eq 124
[ "$code" -eq 124 ] || cat window.log
check "the installed desktop entry passes desktop-file-validate" \
    bash -c "desktop-file-validate /usr/share/applications/quorvath.desktop > /dev/null"

check_summary
