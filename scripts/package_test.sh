#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# Builds the Debian packages from an existing release build (build/, or BUILD_DIR=dir) and tries
# them as a user would:
# - what each package holds and depends on, and lintian on each, which must report no error or
#   warning that the package's override file does not explain;
# - quorvath-batch alone in a clean Debian 12 root (debootstrap --variant=minbase from the
#   configured mirror, kept as a tarball under /var/cache so a machine fetches it once): it installs
#   with dpkg alone, so it needs nothing beyond a minimal system, and a sweep, its shards and their
#   merge there give the build's files byte for byte. Where debootstrap cannot fetch the root (no
#   mirror), the same is tried on this machine with the window's package absent;
# - python3-quorvath in another clean root (the same, with the module's dependencies, kept as a
#   second tarball): it installs with dpkg, imports as root with its version in importlib.metadata,
#   and its purge leaves no file behind, after which `import quorvath` fails;
# - the packages built a second time from a copy of the sources in another folder, with the same
#   revision and commit time (SOURCE_DATE_EPOCH), equal to the first bit for bit;
# - then every package installed on this machine with apt-get (as root, or with sudo): the programs
#   on the PATH, their versions, runs against the build's own programs, the window offscreen, the
#   desktop entry, and the Python module imported by Debian's python3 with a sweep against the
#   build's batch tool.
# Packages this test installed are removed again at the end.
set -uo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=../tests/check.sh
source tests/check.sh
BUILD_DIR="$(realpath "${BUILD_DIR:-build}")"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
APT=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq)
ROOT_CACHE="${QUORVATH_ROOT_CACHE:-/var/cache/quorvath-test/bookworm-minbase.tar}"

WORK="$(mktemp -d)"
chmod 755 "$WORK"
ROOT="$WORK/root"
PYROOT="$WORK/pyroot"
PY_ROOT_CACHE="${ROOT_CACHE%.tar}-python3.tar"
installed_before=""
for p in quorvath quorvath-batch python3-quorvath; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' && installed_before="$installed_before $p"
done
cleanup() {
    for r in "$ROOT" "$PYROOT" "$WORK/pyfresh"; do
        mountpoint -q "$r/proc" 2>/dev/null && $SUDO umount "$r/proc"
    done
    for p in python3-quorvath quorvath quorvath-batch; do
        case " $installed_before " in *" $p "*) continue ;; esac
        if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'installed'; then
            $SUDO "${APT[@]}" purge "$p" > /dev/null
        fi
    done
    $SUDO rm -rf "$WORK"
}
trap cleanup EXIT

cmake --build "$BUILD_DIR" -j"$(nproc)" > /dev/null || exit 1
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$BUILD_DIR/CPackConfig.cmake")"
arch="$(dpkg --print-architecture)"
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$WORK/package" > "$WORK/cpack.log" 2>&1 || { cat "$WORK/cpack.log"; exit 1; }
batch_deb="$WORK/package/quorvath-batch_${version}_${arch}.deb"
window_deb="$WORK/package/quorvath_${version}_${arch}.deb"
python_deb="$WORK/package/python3-quorvath_${version}_${arch}.deb"
with_window=false
[ -x "$BUILD_DIR/app/quorvath" ] && with_window=true
with_python=false
[ -d "$BUILD_DIR/python/quorvath" ] && with_python=true
check "cpack writes $(basename "$batch_deb")" test -f "$batch_deb"
$with_window && check "cpack writes $(basename "$window_deb")" test -f "$window_deb"
$with_python && check "cpack writes $(basename "$python_deb")" test -f "$python_deb"
[ -f "$batch_deb" ] || { check_summary; exit 1; }

# ---- What the packages hold and need.
contents() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./|/|'; }
contents "$batch_deb" > "$WORK/batch.contents"
for f in /usr/bin/quorvath-batch /usr/share/man/man1/quorvath-batch.1.gz \
    /usr/share/doc/quorvath-batch/copyright /usr/share/doc/quorvath-batch/changelog.gz \
    /usr/share/doc/quorvath-batch/CITATION.cff /usr/share/doc/quorvath-batch/model.md.gz \
    /usr/share/doc/quorvath-batch/README.md.gz /usr/share/doc/quorvath-batch/NEWS.md.gz \
    /usr/share/bash-completion/completions/quorvath-batch; do
    check "quorvath-batch holds $f" grep -qx "$f" "$WORK/batch.contents"
done
check "quorvath-batch holds no other program" test "$(grep -c '^/usr/bin/.' "$WORK/batch.contents")" -eq 1
check "the installed README names the installed programs, not the build's" \
    test -z "$(dpkg-deb --fsys-tarfile "$batch_deb" | tar -xOf - ./usr/share/doc/quorvath-batch/README.md.gz | zcat |
        grep -e 'build/batch/' -e 'build/app/' -e 'build/plot/')"
batch_depends="$(dpkg-deb -f "$batch_deb" Depends)"
echo "quorvath-batch: $(du -k "$batch_deb" | cut -f1) KiB, Depends: $batch_depends"
# zlib (the world file's checksum) is one of Debian's required packages, in every root.
check "quorvath-batch depends on libc, libstdc++ and zlib alone ($batch_depends)" \
    test -z "$(tr ',' '\n' <<< "$batch_depends" | sed 's/^ *//; s/ .*//' | grep -vx 'libc6\|libstdc++6\|libgcc-s1\|zlib1g')"
if $with_window; then
    contents "$window_deb" > "$WORK/window.contents"
    for f in /usr/bin/quorvath /usr/bin/quorvath-plot /usr/share/man/man1/quorvath.1.gz \
        /usr/share/man/man1/quorvath-plot.1.gz /usr/share/applications/quorvath.desktop \
        /usr/share/icons/hicolor/scalable/apps/quorvath.svg /usr/share/doc/quorvath/copyright \
        /usr/share/doc/quorvath/changelog.gz /usr/share/metainfo/io.github.quorvath.Quorvath.metainfo.xml \
        /usr/share/bash-completion/completions/quorvath /usr/share/bash-completion/completions/quorvath-plot; do
        check "quorvath holds $f" grep -qx "$f" "$WORK/window.contents"
    done
    check "quorvath leaves the batch tool to quorvath-batch" test -z "$(comm -12 <(grep -v '/$' "$WORK/batch.contents" | sort) <(grep -v '/$' "$WORK/window.contents" | sort))"
    depends="$(dpkg-deb -f "$window_deb" Depends)"
    echo "quorvath: $(du -k "$window_deb" | cut -f1) KiB, Depends: $depends"
    for d in "quorvath-batch (= $version)" libqt6widgets6 qt6-qpa-plugins fonts-liberation qt6-translations-l10n; do
        check "quorvath depends on $d" grep -qF -- "$d" <<< "$depends"
    done
fi
if $with_python; then
    contents "$python_deb" > "$WORK/python.contents"
    for f in /usr/lib/python3/dist-packages/quorvath/__init__.py /usr/share/doc/python3-quorvath/copyright \
        /usr/share/doc/python3-quorvath/changelog.gz; do
        check "python3-quorvath holds $f" grep -qx "$f" "$WORK/python.contents"
    done
    check "python3-quorvath holds the compiled engine" grep -q '^/usr/lib/python3/dist-packages/quorvath/_engine\..*\.so$' "$WORK/python.contents"
    for f in METADATA RECORD INSTALLER; do
        check "python3-quorvath holds quorvath-$version.dist-info/$f" \
            grep -qx "/usr/lib/python3/dist-packages/quorvath-$version.dist-info/$f" "$WORK/python.contents"
    done
    check "python3-quorvath holds no bytecode" test -z "$(grep -e '__pycache__' -e '\.pyc$' "$WORK/python.contents")"
    for script in postinst prerm; do
        check "python3-quorvath has a $script script" bash -c "dpkg-deb -I '$python_deb' $script > /dev/null"
    done
fi
for deb in "$batch_deb" $($with_window && echo "$window_deb") $($with_python && echo "$python_deb"); do
    check "$(basename "$deb") takes its files' times from the commit" \
        test -z "$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time | awk -v t="$(date -u -d "@$(cat "$BUILD_DIR/version/source-date-epoch")" '+%F %T')" '$4 " " $5 != t')"
done
check "the changelog is made from NEWS.md" \
    bash -c "dpkg-deb --fsys-tarfile '$batch_deb' | tar -xOf - ./usr/share/doc/quorvath-batch/changelog.gz | zcat | grep -q '^quorvath ($version) '"

# ---- lintian: no error or warning but those the override files explain.
for deb in "$batch_deb" $($with_window && echo "$window_deb") $($with_python && echo "$python_deb"); do
    lintian --allow-root --fail-on none "$deb" > "$WORK/lintian.log" 2>&1
    complaints="$(grep -E '^[EW]: ' "$WORK/lintian.log")"
    check "lintian reports no error or warning on $(basename "$deb")" test -z "$complaints"
    [ -z "$complaints" ] || echo "$complaints"
done

# ---- quorvath-batch alone in a clean root, then a sweep, shards and their merge there.
SWEEP=(--seeds 1-12 --turns 40 --g 1,2)
"$BUILD_DIR/batch/quorvath-batch" "${SWEEP[@]}" --out "$WORK/built-sweep.csv" --summary "$WORK/built-summary.csv" 2> /dev/null
run_sweep_and_merge() {  # run_sweep_and_merge WHERE COMMAND-PREFIX...: in folder WHERE
    local where="$1"; shift
    "$@" sh -c "cd '$where' && quorvath-batch ${SWEEP[*]} --out sweep.csv --summary summary.csv &&
        for k in 0 1 2; do quorvath-batch ${SWEEP[*]} --shard \$k/3 --out shard\$k.csv --summary sum\$k.csv || exit 1; done &&
        quorvath-batch ${SWEEP[*]} --merge shard0.csv shard1.csv shard2.csv --out merged.csv &&
        quorvath-batch ${SWEEP[*]} --merge sum0.csv sum1.csv sum2.csv --summary merged-summary.csv" 2> "$WORK/alone.log"
}
root_ready=false
if [ ! -f "$ROOT_CACHE" ] && command -v debootstrap > /dev/null; then
    mirror="$(grep -h '^URIs:.*debian$\|^deb .*debian/\? bookworm ' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null |
        grep -v security | head -1 | sed 's/^URIs: *//; s/^deb *\(\[[^]]*\] *\)\?\([^ ]*\).*/\2/')"
    echo "Making a clean Debian 12 root with debootstrap from ${mirror:-the default mirror} (once per machine)"
    if $SUDO debootstrap --variant=minbase bookworm "$WORK/fresh" ${mirror:+"$mirror"} > "$WORK/debootstrap.log" 2>&1; then
        $SUDO mkdir -p "$(dirname "$ROOT_CACHE")"
        $SUDO tar -C "$WORK/fresh" -cf "$ROOT_CACHE" . && $SUDO rm -rf "$WORK/fresh"
    else
        tail -3 "$WORK/debootstrap.log"
    fi
fi
if [ -f "$ROOT_CACHE" ]; then
    mkdir "$ROOT" && $SUDO tar -C "$ROOT" -xf "$ROOT_CACHE" && $SUDO mount -t proc proc "$ROOT/proc" && root_ready=true
fi
if $root_ready; then
    echo "quorvath-batch alone in a clean Debian 12 root (minbase, $(chroot "$ROOT" dpkg-query -W | wc -l) packages)"
    cp "$batch_deb" "$ROOT/tmp/"
    $SUDO chroot "$ROOT" dpkg -i "/tmp/$(basename "$batch_deb")" > "$WORK/dpkg.log" 2>&1
    code=$?
    check "quorvath-batch installs with dpkg alone into a clean root" test "$code" -eq 0
    [ "$code" -eq 0 ] || cat "$WORK/dpkg.log"
    check "the clean root holds no Qt" test -z "$(chroot "$ROOT" dpkg-query -W -f '${Package}\n' | grep -i qt)"
    mkdir -p "$ROOT/tmp/run"
    run_sweep_and_merge /tmp/run $SUDO chroot "$ROOT"
    check "a sweep, its shards and their merge run in the clean root" test $? -eq 0
    alone="$ROOT/tmp/run"
else
    echo "No clean root (debootstrap unavailable or the mirror unreachable): quorvath-batch alone on this machine"
    $with_window && $SUDO "${APT[@]}" purge quorvath > /dev/null 2>&1
    $SUDO "${APT[@]}" install "$batch_deb" > "$WORK/apt.log" 2>&1
    check "apt-get installs quorvath-batch alone" test $? -eq 0
    check "no other quorvath package is installed" test -z "$(dpkg-query -W -f '${Package} ${Status}\n' quorvath 2>/dev/null | grep ' installed')"
    mkdir -p "$WORK/alone"
    run_sweep_and_merge "$WORK/alone" env
    check "a sweep, its shards and their merge run with quorvath-batch alone" test $? -eq 0
    alone="$WORK/alone"
fi
[ -s "$WORK/alone.log" ] && cat "$WORK/alone.log"
check "the installed batch tool's sweep is the build's, byte for byte" cmp -s "$alone/sweep.csv" "$WORK/built-sweep.csv"
check "the installed batch tool's summary is the build's, byte for byte" cmp -s "$alone/summary.csv" "$WORK/built-summary.csv"
check "the merged shards are the single-machine sweep" cmp -s "$alone/merged.csv" "$WORK/built-sweep.csv"
check "the merged summaries are the single-machine summary" cmp -s "$alone/merged-summary.csv" "$WORK/built-summary.csv"

# ---- python3-quorvath in a clean root with its dependencies: install, import as root, purge.
if $with_python; then
    py_depends="$(dpkg-deb -f "$python_deb" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | sort -u | tr '\n' ' ')"
    # The root with the dependencies is kept per set of dependencies: a package that gains one
    # gets a root that has it.
    PY_ROOT_CACHE="${ROOT_CACHE%.tar}-python3-$(printf '%s' "$py_depends" | sha256sum | cut -c1-12).tar"
fi
if $with_python && $root_ready && [ ! -f "$PY_ROOT_CACHE" ]; then
    echo "Adding the Python module's dependencies to a copy of the clean root (once per machine)"
    mkdir "$WORK/pyfresh" && $SUDO tar -C "$WORK/pyfresh" -xf "$ROOT_CACHE" && $SUDO cp /etc/resolv.conf "$WORK/pyfresh/etc/" &&
        $SUDO mount -t proc proc "$WORK/pyfresh/proc" &&
        $SUDO chroot "$WORK/pyfresh" sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
            --no-install-recommends $py_depends && apt-get clean && rm -rf /var/lib/apt/lists/*" > "$WORK/pyroot.log" 2>&1 &&
        $SUDO umount "$WORK/pyfresh/proc" && $SUDO tar -C "$WORK/pyfresh" -cf "$PY_ROOT_CACHE" . ||
        { tail -5 "$WORK/pyroot.log"; $SUDO rm -f "$PY_ROOT_CACHE"; }
    mountpoint -q "$WORK/pyfresh/proc" && $SUDO umount "$WORK/pyfresh/proc"
    $SUDO rm -rf "$WORK/pyfresh"
fi
if $with_python && [ -f "$PY_ROOT_CACHE" ]; then
    mkdir "$PYROOT" && $SUDO tar -C "$PYROOT" -xf "$PY_ROOT_CACHE" && $SUDO mount -t proc proc "$PYROOT/proc"
    in_root() { $SUDO chroot "$PYROOT" "$@"; }
    # Every path of the root but the package database, logs, caches and temporary files.
    root_files() {
        in_root find / -xdev \( -path /proc -o -path /tmp -o -path /run -o -path /var/lib/dpkg -o -path /var/log \
            -o -path /var/cache \) -prune -o -print | sort
    }
    root_files > "$WORK/root-before.txt"
    cp "$python_deb" "$PYROOT/tmp/"
    in_root dpkg -i "/tmp/$(basename "$python_deb")" > "$WORK/dpkg.log" 2>&1
    code=$?
    check "python3-quorvath installs with dpkg into a clean root with its dependencies" test "$code" -eq 0
    [ "$code" -eq 0 ] || cat "$WORK/dpkg.log"
    check "its postinst compiles the module's bytecode" \
        test -n "$(in_root find /usr/lib/python3/dist-packages/quorvath/__pycache__ -name '__init__.*.pyc' 2> /dev/null)"
    # As root, so that Python may write bytecode of its own (-O writes other files than postinst's).
    in_root sh -c 'cd /tmp && python3 -c "$1" "$2" && python3 -O -c "import quorvath"' sh '
import importlib.metadata, sys, quorvath
assert importlib.metadata.version("quorvath") == sys.argv[1], importlib.metadata.version("quorvath")
assert len(quorvath.World(seed=5).run(3)) == 3' "$version" > "$WORK/python.log" 2>&1
    code=$?
    check "as root, the module imports with version $version in its metadata (and again with -O)" test "$code" -eq 0
    [ "$code" -eq 0 ] || cat "$WORK/python.log"
    in_root dpkg --purge python3-quorvath > "$WORK/purge.log" 2>&1
    check "python3-quorvath purges" test $? -eq 0
    check "the purge leaves no folder behind as not empty" test -z "$(grep -i 'not empty' "$WORK/purge.log")"
    root_files > "$WORK/root-after.txt"
    check "after the purge the root holds the files it held before the install, no more" \
        cmp -s "$WORK/root-before.txt" "$WORK/root-after.txt"
    diff "$WORK/root-before.txt" "$WORK/root-after.txt" | head -20
    in_root python3 -c "import quorvath" > "$WORK/import.log" 2>&1
    check "after the purge, import quorvath fails with ModuleNotFoundError" \
        grep -q "^ModuleNotFoundError: No module named 'quorvath'" "$WORK/import.log"
    $SUDO umount "$PYROOT/proc"
elif $with_python; then
    echo "No clean root with the Python module's dependencies: its purge is tried on this machine only"
fi

# ---- The packages built again from a copy of the sources in another folder: the same bits.
revision="$("$BUILD_DIR/batch/quorvath-batch" --version | sed -n 's/^Source revision: //p')"
epoch="$(cat "$BUILD_DIR/version/source-date-epoch")"
mkdir "$WORK/source2"
if git rev-parse --show-toplevel > /dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$WORK/source2" 2> /dev/null
else
    find . -mindepth 1 -maxdepth 1 ! -name 'build*' -exec cp -a -t "$WORK/source2" {} +
fi
# The first build's choices, without its tests and benchmarks, which no package holds.
options=()
for name in CMAKE_BUILD_TYPE QUORVATH_WINDOW QUORVATH_PYTHON QUORVATH_MAINTAINER QUORVATH_LTO QUORVATH_HARDENING QUORVATH_MANPAGES; do
    value="$(sed -n "s/^$name:[A-Z]*=//p" "$BUILD_DIR/CMakeCache.txt")"
    options+=("-D$name=$value")
done
started=$SECONDS
{ cmake -S "$WORK/source2" -B "$WORK/build2" -DQUORVATH_TESTS=OFF -DQUORVATH_BENCH=OFF -DQUORVATH_REVISION="$revision" "${options[@]}" &&
    SOURCE_DATE_EPOCH="$epoch" cmake --build "$WORK/build2" -j"$(nproc)" &&
    SOURCE_DATE_EPOCH="$epoch" cpack --config "$WORK/build2/CPackConfig.cmake" -B "$WORK/package2"; } > "$WORK/build2.log" 2>&1
code=$?
check "a second build in another folder makes the packages" test "$code" -eq 0
[ "$code" -eq 0 ] || tail -20 "$WORK/build2.log"
echo "The second build and its packages took $((SECONDS - started)) s"
for deb in "$batch_deb" $($with_window && echo "$window_deb") $($with_python && echo "$python_deb"); do
    check "the second build's $(basename "$deb") is the first's, bit for bit" cmp -s "$deb" "$WORK/package2/$(basename "$deb")"
    if ! cmp -s "$deb" "$WORK/package2/$(basename "$deb")" && command -v diffoscope > /dev/null; then
        diffoscope --text - "$deb" "$WORK/package2/$(basename "$deb")" | head -40
    fi
done

# ---- Every package installed on this machine: the programs on the PATH and what they do.
debs=("$batch_deb")
$with_window && debs+=("$window_deb")
$with_python && debs+=("$python_deb")
$SUDO "${APT[@]}" install "${debs[@]}" > "$WORK/apt.log" 2>&1
code=$?
check "apt-get installs ${#debs[@]} package(s) together" test "$code" -eq 0
[ "$code" -eq 0 ] || cat "$WORK/apt.log"
cd "$WORK"
check "quorvath-batch is on the PATH" test "$(command -v quorvath-batch)" = /usr/bin/quorvath-batch
check "the installed quorvath-batch --version is the build's" \
    test "$(quorvath-batch --version)" = "$("$BUILD_DIR/batch/quorvath-batch" --version)"
check "quorvath-batch --version names $version" grep -qx "quorvath-batch (Quorvath) $version" <(quorvath-batch --version)
quorvath-batch --seed 7 --turns 30 --stats installed.csv --trace installed-trace.csv
check "a short run of the installed quorvath-batch succeeds" test $? -eq 0
"$BUILD_DIR/batch/quorvath-batch" --seed 7 --turns 30 --stats built.csv --trace built-trace.csv
check "the installed program gives the build's statistics, byte for byte" cmp -s installed.csv built.csv
check "the installed program gives the build's trace, byte for byte" cmp -s installed-trace.csv built-trace.csv
if $with_window; then
    check "quorvath is on the PATH" test "$(command -v quorvath)" = /usr/bin/quorvath
    check "the installed quorvath-plot --version is the build's" \
        test "$(quorvath-plot --version)" = "$("$BUILD_DIR/plot/quorvath-plot" --version)"
    QT_QPA_PLATFORM=offscreen quorvath-plot installed.csv --out charts > plot.log 2>&1
    check "the installed quorvath-plot charts the short run" test $? -eq 0
    check "the installed quorvath-plot writes PNG and SVG charts" \
        test -n "$(ls charts/*.png 2> /dev/null)" -a -n "$(ls charts/*.svg 2> /dev/null)"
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
    appstreamcli validate --no-net /usr/share/metainfo/io.github.quorvath.Quorvath.metainfo.xml > appstream.log 2>&1
    code=$?
    check "the installed AppStream file passes appstreamcli validate" test "$code" -eq 0
    [ "$code" -eq 0 ] || cat appstream.log
fi
if $with_python; then
    # Debian's own interpreter, with the installed module and nothing from the build tree.
    (cd "$WORK" && env -u PYTHONPATH /usr/bin/python3 -c "
import importlib.metadata, sys, pandas, quorvath
assert quorvath.__file__.startswith('/usr/lib/python3/dist-packages/'), quorvath.__file__
assert importlib.metadata.version('quorvath') == '$version', importlib.metadata.version('quorvath')
df = quorvath.sweep(seeds=range(1, 13), turns=40, g=[1, 2], progress=False)
# The file read to the last bit, each column in the module's type (read_csv takes a real
# parameter whose values are whole for integers).
cli = pandas.read_csv('built-sweep.csv', float_precision='round_trip').astype(df.dtypes.to_dict())
pandas.testing.assert_frame_equal(df.reset_index(drop=True), cli, check_exact=True)
") > "$WORK/python.log" 2>&1
    check "the installed Python module's sweep, version $version in its metadata, equals the build's quorvath-batch sweep" test $? -eq 0
    [ -s "$WORK/python.log" ] && cat "$WORK/python.log"
    # Its removal here too, after the imports above (as root they wrote bytecode of their own).
    case " $installed_before " in
        *" python3-quorvath "*) ;;
        *)
            $SUDO "${APT[@]}" purge python3-quorvath > "$WORK/purge.log" 2>&1
            check "apt-get purges python3-quorvath on this machine" test $? -eq 0
            check "the purge leaves no folder of the module" test ! -e /usr/lib/python3/dist-packages/quorvath
            check "after the purge, import quorvath fails with ModuleNotFoundError" \
                grep -q "^ModuleNotFoundError: No module named 'quorvath'" <(cd "$WORK" && env -u PYTHONPATH /usr/bin/python3 -c 'import quorvath' 2>&1)
            ;;
    esac
fi

check_summary
