#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# Makes the release files of a tag or a commit in a clean clone of this repository, and checks
# them (docs/releasing.md):
# - quorvath-VERSION.tar.gz, the sources as `git archive` gives them (the commit and its time
#   written into version/archive.cmake), compressed without a name or time;
# - the three Debian packages, built from that tarball, whose tests must pass first (QT_QPA_PLATFORM
#   offscreen; CTEST_ARGS adds ctest options), and equal bit for bit to a second build from the
#   clone in another folder;
# - SHA256SUMS of them all, checked, and SHA256SUMS.asc signed with QUORVATH_SIGNING_KEY, else
#   git's user.signingkey, when one is configured (it says so when none is).
# QUORVATH_MAINTAINER="Name <address>" sets the packages' Maintainer field.
# Usage: scripts/release.sh TAG-OR-COMMIT [OUT_DIR]   (default out/release-VERSION)
#        scripts/release.sh --sign OUT_DIR             (checks and signs SHA256SUMS made before)
set -euo pipefail
REF="${1:?Usage: scripts/release.sh TAG-OR-COMMIT [OUT_DIR], or --sign OUT_DIR}"
REPO="$(cd "$(dirname "$0")/.." && git rev-parse --show-toplevel)"

# sign OUT_DIR: checks OUT_DIR/SHA256SUMS against its files and signs it when a key is configured.
sign() {
    (cd "$1" && sha256sum --check --strict SHA256SUMS)
    local key="${QUORVATH_SIGNING_KEY:-$(git -C "$REPO" config user.signingkey || true)}"
    if [ -n "$key" ]; then
        gpg --batch --yes --local-user "$key" --armor --detach-sign --output "$1/SHA256SUMS.asc" "$1/SHA256SUMS"
        gpg --verify "$1/SHA256SUMS.asc" "$1/SHA256SUMS"
        echo "SHA256SUMS signed with $key: $1/SHA256SUMS.asc"
    else
        rm -f "$1/SHA256SUMS.asc"
        echo "No signing key configured (QUORVATH_SIGNING_KEY or git config user.signingkey): SHA256SUMS is not signed"
    fi
}
if [ "$REF" = --sign ]; then
    sign "${2:?Usage: scripts/release.sh --sign OUT_DIR}"
    exit 0
fi
commit="$(git -C "$REPO" rev-parse --verify --quiet "$REF^{commit}")" ||
    { echo "release.sh: $REF is neither a tag nor a commit of $REPO" >&2; exit 2; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
JOBS="$(nproc)"
maintainer=()
[ -z "${QUORVATH_MAINTAINER:-}" ] || maintainer=("-DQUORVATH_MAINTAINER=$QUORVATH_MAINTAINER")
step() { echo "== $*"; }

step "A clean clone at $commit ($REF)"
git clone -q --no-checkout "$REPO" "$WORK/clone"
git -C "$WORK/clone" -c advice.detachedHead=false checkout -q "$commit"
version="$(sed -n 's/^project(Quorvath LANGUAGES CXX VERSION \([0-9.]*\))$/\1/p' "$WORK/clone/CMakeLists.txt")"
[ -n "$version" ] || { echo "release.sh: no project version in CMakeLists.txt" >&2; exit 1; }
if git -C "$REPO" rev-parse --verify --quiet "refs/tags/$REF" > /dev/null && [ "$REF" != "v$version" ]; then
    echo "release.sh: the tag $REF does not name the sources' version $version (v$version)" >&2
    exit 1
fi
grep -q "^## $version (" "$WORK/clone/NEWS.md" || { echo "release.sh: NEWS.md has no entry for $version" >&2; exit 1; }
OUT="$(realpath -m "${2:-$REPO/out/release-$version}")"
mkdir -p "$OUT"
rm -f "$OUT"/quorvath-*.tar.gz "$OUT"/*.deb "$OUT"/SHA256SUMS "$OUT"/SHA256SUMS.asc
name="quorvath-$version"

step "The source tarball $name.tar.gz"
git -C "$WORK/clone" archive --format=tar --prefix="$name/" "$commit" | gzip -9n > "$OUT/$name.tar.gz"

step "The tarball built, tested and packaged"
tar -C "$WORK" -xzf "$OUT/$name.tar.gz"
cmake -S "$WORK/$name" -B "$WORK/build" -DCMAKE_BUILD_TYPE=Release "${maintainer[@]}" > /dev/null
cmake --build "$WORK/build" -j"$JOBS" > "$WORK/build.log" 2>&1 || { tail -30 "$WORK/build.log"; exit 1; }
"$WORK/build/batch/quorvath-batch" --version | grep -qx "Source revision: $commit" ||
    { echo "release.sh: the tarball's build does not know its revision $commit" >&2; exit 1; }
# shellcheck disable=SC2086
QT_QPA_PLATFORM=offscreen ctest --test-dir "$WORK/build" --output-on-failure -j"$JOBS" ${CTEST_ARGS:-}
cpack --config "$WORK/build/CPackConfig.cmake" -B "$WORK/package" > "$WORK/cpack.log" 2>&1 || { cat "$WORK/cpack.log"; exit 1; }
cp "$WORK/package"/*.deb "$OUT/"

step "A second build from the clone in another folder, for the same packages bit for bit"
cmake -S "$WORK/clone" -B "$WORK/build2" -DCMAKE_BUILD_TYPE=Release -DQUORVATH_TESTS=OFF -DQUORVATH_BENCH=OFF \
    "${maintainer[@]}" > /dev/null
cmake --build "$WORK/build2" -j"$JOBS" > "$WORK/build2.log" 2>&1 || { tail -30 "$WORK/build2.log"; exit 1; }
cpack --config "$WORK/build2/CPackConfig.cmake" -B "$WORK/package2" > "$WORK/cpack2.log" 2>&1 || { cat "$WORK/cpack2.log"; exit 1; }
debs=()
for deb in "$OUT"/*.deb; do
    debs+=("$(basename "$deb")")
    cmp "$deb" "$WORK/package2/$(basename "$deb")" ||
        { echo "release.sh: $(basename "$deb") differs between the two builds" >&2; exit 1; }
done
[ "${#debs[@]}" -eq 3 ] || { echo "release.sh: ${#debs[@]} packages, not 3: ${debs[*]}" >&2; exit 1; }

step "SHA256SUMS"
(cd "$OUT" && sha256sum "$name.tar.gz" "${debs[@]}" > SHA256SUMS)
sign "$OUT"
echo "Release $version of $commit in $OUT:"
cat "$OUT/SHA256SUMS"
