#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# `cmake --install` as `sudo cmake --install build` (prefix /usr/local), as the package (/usr),
# both staged under DESTDIR, and into a temporary prefix: the Python module goes into a folder
# that the interpreter searches for /usr/local and /usr, and imports from that folder alone on
# PYTHONPATH, with its distribution metadata; the lintian overrides stay out (they belong to the
# packages). Usage: install_test.sh BUILD_DIR PYTHON PROJECT_VERSION
set -uo pipefail
# shellcheck source=../check.sh
source "$(dirname "${BASH_SOURCE[0]}")/../check.sh"
BUILD="$(realpath "$1")"
PYTHON="$2"
VERSION="$3"
enter_work_dir
search_path="$("$PYTHON" -c 'import sys; print("\n".join(sys.path))')"

# prefix | DESTDIR (staged) or none | whether the interpreter must search the module's folder
while IFS='|' read -r prefix stage searched; do
    prefix="${prefix//WORK/$WORK}"
    dest=""
    [ "$stage" = none ] || dest="$WORK/$stage"
    DESTDIR="$dest" cmake --install "$BUILD" --prefix "$prefix" > install.log 2>&1
    code=$?
    check "cmake --install --prefix $prefix succeeds" test "$code" -eq 0
    [ "$code" -eq 0 ] || cat install.log
    init="$(find "$dest$prefix" -path '*/quorvath/__init__.py')"
    check "the module is installed once under $prefix ($init)" test -n "$init" -a "$(wc -l <<< "$init")" -eq 1
    site="$(dirname "$(dirname "$init")")"
    echo "prefix $prefix: the module's folder ${site#"$dest"}"
    if [ "$searched" = yes ]; then
        check "the interpreter searches the module's folder ${site#"$dest"}" grep -qxF "${site#"$dest"}" <<< "$search_path"
    fi
    env -u PYTHONHOME PYTHONPATH="$site" "$PYTHON" -s -c "
import base64, hashlib, importlib.metadata, os, sys, quorvath
site, version = sys.argv[1:]
assert quorvath.__file__.startswith(site), quorvath.__file__
assert quorvath.__version__ == version, quorvath.__version__
assert importlib.metadata.version('quorvath') == version, importlib.metadata.version('quorvath')
dist = importlib.metadata.distribution('quorvath')
assert dist.metadata['License'] == 'GPL-3.0-or-later', dist.metadata['License']
# RECORD names every file of the module with its size and hash.
recorded = {str(f) for f in dist.files}
on_disk = {'quorvath/' + n for n in os.listdir(site + '/quorvath') if n.endswith(('.py', '.so'))}
assert on_disk <= recorded, on_disk - recorded
for f in dist.files:
    if f.hash:
        data = f.locate().read_bytes()
        assert f.size == len(data), f
        assert base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b'=').decode() == f.hash.value, f
assert len(quorvath.World(seed=3).run(5)) == 5
" "$site" "$VERSION" > import.log 2>&1
    check "the module installed under $prefix imports from its folder alone, version $VERSION in its metadata" test $? -eq 0
    cat import.log
    if "$PYTHON" -m pip --version > /dev/null 2>&1; then
        check "pip lists the module installed under $prefix as quorvath $VERSION" grep -qE "^quorvath +$VERSION\$" \
            <(env -u PYTHONHOME PYTHONPATH="$site" "$PYTHON" -s -m pip list --disable-pip-version-check 2> /dev/null)
    fi
    check "no lintian override is installed under $prefix" test -z "$(find "$dest$prefix" -path '*lintian*')"
done << CASES
/usr/local|local|yes
/usr|usr|yes
WORK/prefix|none|no
CASES
check_summary
