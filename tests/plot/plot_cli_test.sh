#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# The command line of quorvath-plot on files made by quorvath-batch: the charts and tables of a
# sweep, of a sweep against a parameter and of one world; bad input that writes nothing; outputs
# that cannot be written. Usage: plot_cli_test.sh path/to/quorvath-plot path/to/quorvath-batch
set -uo pipefail
# shellcheck source=../check.sh
source "$(dirname "${BASH_SOURCE[0]}")/../check.sh"
PLOT="$(realpath "$1")"
BATCH="$(realpath "$2")"
enter_work_dir

# Runs the tool with no display at all, as on a server.
plot() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PLOT" "$@"; }
listing() { (cd "$1" && ls -A | tr '\n' ' '); }
names() {  # names SUFFIX: the 24 file names of the six columns (the table's provenance in .json)
    for c in dispersion gdp_per_head mean_altruism mean_gdp population states; do
        printf '%s%s.csv %s%s.json %s%s.png %s%s.svg ' "$c" "$1" "$c" "$1" "$c" "$1" "$c" "$1"
    done
}
line_groups() { grep -c 'stroke-width="2"' "$1"; }  # the main lines of a chart; bands and bars differ
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3*256+$4 "x" $7*256+$8}'; }

"$BATCH" --seeds 1-4 --g 1,2,3 --catastrophe 0.2,0.4 --turns 15 --out sweep.csv --jobs 2
"$BATCH" --seed 3 --turns 10 --stats stats.csv

# ---- A sweep: per column a chart with one line and band per combination, and its table.
plot sweep.csv --out charts --width 640 --height 400 > stdout.txt 2> stderr.txt
check "sweep: exit 0" test $? -eq 0
check "sweep: silent" test ! -s stdout.txt -a ! -s stderr.txt
check "sweep: the 24 files and nothing else" test "$(listing charts)" = "$(names '')"
check "sweep: PNG of the asked size" test "$(png_size charts/states.png)" = "640x400"
check "sweep: one line per combination in the SVG" test "$(line_groups charts/states.svg)" -eq 6
for g in 1 2 3; do
    for c in 0.2 0.4; do
        check "sweep: legend names catastrophe = $c, g = $g" \
            test "$(grep -c "catastrophe = $c, g = $g<" charts/mean_gdp.svg)" -eq 1
    done
done
check "sweep: table header" test "$(head -n 1 charts/states.csv)" = "catastrophe,g,turn,runs,mean,p10,p90"
check "sweep: a row per combination and turn" test "$(wc -l < charts/states.csv)" -eq $((1 + 6 * 15))
check "sweep: four runs at every turn" test "$(cut -d, -f4 charts/states.csv | sort -u | tr '\n' ' ')" = "4 runs "
check "sweep: the SVG says where it came from" \
    grep -q '<field key="sweep">sweep.csv, прогонов 24, комбинаций 6</field>' charts/states.svg
check "sweep: so does the PNG" grep -aq 'revision' charts/states.png
check "sweep: the table's JSON names it and the parameters" python3 -c '
import csv, json, sys
meta = json.load(open("charts/states.json"))
assert meta["table"] == "states.csv" and " g=1,2,3 " in meta["parameters"], meta
assert next(csv.reader(open("charts/states.csv")))[0] == "catastrophe"'

check "sweep: the pictures name the command that made the data, from sweep.json" grep -q \
    '<field key="command">quorvath-batch --seeds 1-4 --g 1,2,3 --catastrophe 0.2,0.4 --turns 15 --out sweep.csv --jobs 2</field>' \
    charts/states.svg
check "sweep: and the table's JSON the program that made it, not the plotter" python3 -c '
import json
meta = json.load(open("charts/states.json"))
assert meta["software"].startswith("quorvath-batch ") and meta["seeds"] == "1-4" and meta["runs"] == "24", meta
assert "provenance" not in meta, meta'

# The same file through standard input gives the same tables; with no provenance file beside
# it, the exports say so instead of naming the plotter.
plot - --out piped < sweep.csv
check "standard input: same table" cmp -s charts/mean_gdp.csv piped/mean_gdp.csv
check "standard input: the origin is unknown, said so" python3 -c '
import json
meta = json.load(open("piped/states.json"))
assert meta["provenance"].startswith("неизвестно") and "software" not in meta and "command" not in meta, meta'
check "standard input: so says the SVG" grep -q '<field key="provenance">неизвестно' piped/states.svg

# ---- Against parameters, at a chosen turn.
plot sweep.csv --out by --by g --by catastrophe --turn 10 2> stderr.txt
check "by: exit 0" test $? -eq 0
expected_by="$({ names -by-catastrophe; names -by-g; } | tr " " "\n" | sed "/^$/d" | sort | tr "\n" " ")"
check "by: 48 files" test "$(listing by)" = "$expected_by"
check "by: one line per other parameter's value" test "$(line_groups by/states-by-g.svg)" -eq 2
check "by g: table" test "$(head -n 1 by/states-by-g.csv)" = "catastrophe,g,runs,mean,ci_low,ci_high"
check "by g: a row per combination" test "$(wc -l < by/states-by-g.csv)" -eq 7
check "by catastrophe: table" test "$(head -n 1 by/mean_gdp-by-catastrophe.csv)" = "g,catastrophe,runs,mean,ci_low,ci_high"
check "by: the title names the turn" grep -q "на ходу 10:" by/states-by-g.svg

# ---- --only: the combinations it chooses, and the pictures say which.
plot sweep.csv --out only --only 'g=2:; catastrophe=0.2' 2> stderr.txt
check "only: exit 0" test $? -eq 0
check "only: two lines" test "$(line_groups only/states.svg)" -eq 2
check "only: their rows alone" test "$(cut -d, -f1,2 only/states.csv | sort -u | tr '\n' ' ')" = \
    "0.2,2 0.2,3 catastrophe,g "
check "only: the same rows as the whole sweep's" test "$(grep '^0.2,[23],' charts/states.csv)" = "$(tail -n +2 only/states.csv)"
check "only: the JSON says what was shown" python3 -c '
import json, sys
sys.exit(json.load(open("only/states.json")).get("shown") != "g=2:; catastrophe=0.2")'

# ---- Logarithmic axes where the values allow them: g = 2 lies 0.63 of the way from 1 to 3 (0.5
# on a linear axis); a parameter with the value 0 keeps its axis linear, with a warning per chart.
# first_xs FILE: the x of the points of the first line of a picture.
first_xs() { grep -A3 'stroke-width="2"' "$1" | grep -m1 -o 'points="[^"]*"' | sed 's/points="//; s/"$//' | tr ' ' '\n' | cut -d, -f1; }
at_two() { first_xs "$1" | awk 'NR == 1 { a = $1 } NR == 2 { b = $1 } NR == 3 { c = $1 } END { printf "%.2f", (b - a) / (c - a) }'; }
plot sweep.csv --out logby --by g --log 2> stderr.txt
check "log: exit 0, silent" test $? -eq 0 -a ! -s stderr.txt
check "log: g on a logarithmic axis" test "$(at_two logby/states-by-g.svg)" = "0.63"
check "log: linear without --log" test "$(at_two by/states-by-g.svg)" = "0.50"
"$BATCH" --seeds 1-2 --catastrophe 0,0.4 --turns 5 --out zero.csv
plot zero.csv --out logzero --by catastrophe --log 2> stderr.txt
check "log: a value of 0 still draws, exit 0" test $? -eq 0 -a -s logzero/states-by-catastrophe.png
check "log: a warning names each chart whose x axis stays linear" test "$(grep -c \
    '^quorvath-plot: warning: [a-z_]*-by-catastrophe: the x axis stays linear: catastrophe has values of 0 or below$' \
    stderr.txt)" -eq 6

# ---- One world's statistics file (the window's TMPn.csv has the same form).
plot stats.csv --out world 2> stderr.txt
check "world: exit 0" test $? -eq 0
check "world: the 24 files" test "$(listing world)" = "$(names '')"
check "world: table" test "$(head -n 1 world/states.csv)" = "turn,states"
check "world: a row per turn" test "$(wc -l < world/population.csv)" -eq 11
check "world: one line" test "$(line_groups world/states.svg)" -eq 1

# ---- Bad input: exit 2, one line on standard error, nothing written in DIR.
head -n 5 sweep.csv > short.csv
awk -F, -v OFS=, 'NR == 4 { $14 = "abc" } 1' short.csv > not-a-number.csv
awk -F, -v OFS=, 'NR == 3 { NF = 19 } 1' short.csv > ragged.csv
sed '1s/mean_gdp/gdp_mean/' short.csv > unknown-column.csv
sed '1s/,states_after//; s/,[0-9]*$//' short.csv > missing-column.csv
: > empty.csv
awk -F, -v OFS=, 'NR == 3 { $13 = "2147483648" } 1' short.csv > far-turn.csv
{ head -n 2 short.csv; head -c 1025 /dev/zero | tr '\0' 7; echo; } > long-line.csv
truncate -s 2G sparse.csv  # no line end in 2 GiB: refused at its first kilobyte
mkdir folder.csv
bad_cases=(
    "/dev/zero|/dev/zero:1: the line is longer than 1024 bytes"
    "sparse.csv|sparse.csv:1: the line is longer than 1024 bytes"
    "long-line.csv|long-line.csv:3: the line is longer than 1024 bytes"
    "folder.csv|folder.csv: cannot read: Is a directory"
    "far-turn.csv|far-turn.csv:3: column 'turn': '2147483648' is outside 0..2147483647, the range of a turn"
    "not-a-number.csv|not-a-number.csv:4: column 'mean_gdp': 'abc' is not a number"
    "ragged.csv|ragged.csv:3: 19 fields, the header has 20"
    "unknown-column.csv|unknown-column.csv:1: unknown column 'gdp_mean'"
    "missing-column.csv|missing-column.csv:1: missing column 'states_after'"
    "empty.csv|empty.csv: the file is empty"
    "sweep.csv --by tribute|sweep.csv: --by tribute: the parameter does not vary in this sweep (every run has tribute = 10)"
    "sweep.csv --by colour|--by colour: no such parameter"
    "sweep.csv --by g --turn 16|sweep.csv: no run reached turn 16 (the last turn is 15)"
    "stats.csv --by g|stats.csv: --by needs a sweep file"
    "stats.csv --only g=1|stats.csv: --only needs a sweep file"
    "sweep.csv --only g=7|sweep.csv: --only g=7: none of the 6 combinations has such values"
    "sweep.csv --only colour=1|option --only: 'colour' is not a parameter of a sweep file"
    "sweep.csv --only g=3:1|option --only: the range '3:1' ends below its start"
    "no-such.csv|no-such.csv: cannot open"
    "sweep.csv --width 20|option --width: '20' is not a number of pixels"
    "sweep.csv --turn 5|--turn chooses the turn of the --by charts"
    "sweep.csv --colour red|unknown option '--colour'"
)
for case in "${bad_cases[@]}"; do
    args="${case%%|*}"
    message="${case#*|}"
    rm -rf out fresh
    mkdir out
    printf 'earlier results\n' > out/states.csv
    # shellcheck disable=SC2086
    plot $args --out out > stdout.txt 2> stderr.txt
    code=$?
    check "[$args] exits with 2 (got $code)" test "$code" -eq 2
    check "[$args] one line on stderr" test "$(wc -l < stderr.txt)" -eq 1
    check "[$args] says what is wrong: $(cat stderr.txt)" grep -qF "quorvath-plot: $message" stderr.txt
    check "[$args] writes nothing on stdout" test ! -s stdout.txt
    check "[$args] leaves DIR untouched" test "$(listing out)" = "states.csv " -a "$(cat out/states.csv)" = "earlier results"
    # shellcheck disable=SC2086
    plot $args --out fresh 2> /dev/null
    check "[$args] makes no folder" test ! -e fresh
done
plot sweep.csv > /dev/null 2> stderr.txt
check "no --out: exit 2" test $? -eq 2

# ---- Outputs that cannot be written: exit 1, a clear message, no partial or temporary file.
rm -rf out
mkdir -p out/states.png
plot sweep.csv --out out 2> stderr.txt
code=$?
check "unwritable file: exit 1 (got $code)" test "$code" -eq 1
check "unwritable file: names it" grep -q "^quorvath-plot: cannot write 'out/states.png': " stderr.txt
check "unwritable file: no temporary file left" test -z "$(find out -name '.*')"
check "unwritable file: the folder in the way is kept" test -d out/states.png
printf 'x\n' > a-file
plot sweep.csv --out a-file/charts 2> stderr.txt
check "folder under a file: exit 1" test $? -eq 1
check "folder under a file: says so" grep -q "^quorvath-plot: cannot make the folder 'a-file/charts'" stderr.txt
if [ "$(id -u)" -ne 0 ]; then  # permissions do not bind root
    mkdir locked && chmod 555 locked
    plot sweep.csv --out locked 2> /dev/null
    check "read-only folder: exit 1" test $? -eq 1
    check "read-only folder: nothing written" test -z "$(ls -A locked)"
fi

# ---- Command lines as people type them (the batch tool's shapes): --name=value reads as
# --name value, an option given twice or without its value is refused with a pointer to --help.
plot sweep.csv --out=typed --width=640 --height=400 --by=g 2> stderr.txt
code=$?
check "--name=value: exit 0 ($(cat stderr.txt))" test "$code" -eq 0
plot sweep.csv --out spaced --width 640 --height 400 --by g 2> /dev/null
check "--name=value: the tables of --name value" cmp -s typed/states-by-g.csv spaced/states-by-g.csv
check "--name=value: the image size of --name value" test "$(png_size typed/states-by-g.png)" = "640x400"
option_cases=(
    "sweep.csv --out a --out b|option --out is given twice"
    "sweep.csv --out a --width 100 --width 200|option --width is given twice"
    "sweep.csv --out a --height=300 --height 300|option --height is given twice"
    "sweep.csv --out a --by g --turn 3 --turn 4|option --turn is given twice"
    "sweep.csv --out --width 300|option --out needs a value"
    "sweep.csv --out a --width|option --width needs a value"
    "sweep.csv --out a --help=1|option --help takes no value"
    "sweep.csv|no output folder: give --out DIR"
)
for case in "${option_cases[@]}"; do
    args="${case%%|*}"
    message="${case#*|}"
    rm -rf a b
    # shellcheck disable=SC2086
    plot $args > stdout.txt 2> stderr.txt
    code=$?
    check "[$args] exits with 2 (got $code)" test "$code" -eq 2
    check "[$args] says what is wrong, then where to look: $(cat stderr.txt)" \
        grep -qxF "quorvath-plot: $message. Try 'quorvath-plot --help'." stderr.txt
    check "[$args] writes nothing" test ! -s stdout.txt -a ! -e a -a ! -e b
done

# ---- Help on standard output.
plot --help > stdout.txt 2> stderr.txt
check "--help: exit 0" test $? -eq 0
check "--help: usage on stdout" grep -q '^Usage: quorvath-plot' stdout.txt
check "--help: nothing on stderr" test ! -s stderr.txt
check "--help: lists --version" grep -q -- '--version' stdout.txt
plot --version > stdout.txt 2> stderr.txt
check "--version: exit 0" test $? -eq 0
check "--version: program and version" grep -qx 'quorvath-plot (Quorvath) [0-9][0-9.]*' <<< "$(head -n 1 stdout.txt)"
check "--version: nothing on stderr" test ! -s stderr.txt
# A text that cannot be written fails, as the core utilities' --help does.
for option in --help --version; do
    plot "$option" > /dev/full 2> stderr.txt
    code=$?
    check "$option >/dev/full: exit 1 (got $code)" test "$code" -eq 1
    check "$option >/dev/full: says why" grep -qx 'quorvath-plot: cannot write to standard output: No space left on device' stderr.txt
done

# ==== Hostile files and failures (the plotter's own block) ====

# ---- The input is never overwritten: by name, by hard link, or through standard input.
mkdir same linked
cp sweep.csv same/states.csv
cp same/states.csv same-before.csv
ln sweep.csv linked/mean_gdp.csv
same_cases=(
    "same/states.csv --out same|the output 'same/states.csv' is the input file 'same/states.csv'"
    "sweep.csv --out linked|the output 'linked/mean_gdp.csv' is the input file 'sweep.csv'"
)
for case in "${same_cases[@]}"; do
    args="${case%%|*}"
    # shellcheck disable=SC2086
    plot $args > /dev/null 2> stderr.txt
    code=$?
    check "[$args] refused with exit 2 (got $code)" test "$code" -eq 2
    check "[$args] says so: $(cat stderr.txt)" grep -qF "quorvath-plot: ${case#*|}; choose another --out folder" stderr.txt
done
check "the input kept whole" cmp -s same/states.csv same-before.csv
check "the input kept whole (hard link)" cmp -s linked/mean_gdp.csv sweep.csv
check "no chart written beside the input" test "$(ls -A same)" = "states.csv"
plot - --out same < same/states.csv 2> stderr.txt
check "standard input from an output: refused" test $? -eq 2
check "standard input: the input kept whole" cmp -s same/states.csv same-before.csv

# ---- A failure part way (a full disk, here a file size limit) leaves the earlier set whole. The
# limit's SIGXFSZ, which a scheduler's limit sends as well, is the tool's to ignore.
plot stats.csv --out probe
first_kib=$(( ($(stat -c %s probe/mean_gdp.png) + 1023) / 1024 ))  # the first file it writes
largest=$(stat -c %s probe/* | sort -n | tail -n 1)
check "full disk: the limit stops a later file" test "$largest" -gt $((first_kib * 1024))
plot sweep.csv --out kept
cp -r kept kept-before
( ulimit -f "$first_kib"; trap - XFSZ; plot stats.csv --out kept 2> stderr.txt )
code=$?
check "full disk: exit 1 (got $code)" test "$code" -eq 1
check "full disk: says which file: $(cat stderr.txt)" grep -q "^quorvath-plot: cannot write 'kept/[a-z_]*\.[a-z]*': File too large" stderr.txt
check "full disk: the earlier set whole" diff -r kept kept-before
check "full disk: no temporary file left" test -z "$(find kept -name '.*')"

# ---- Memory that runs out (ulimit -v) while reading 3,000 combinations: exit 1 and "out of
# memory", not an abort, and the earlier set whole. The charts are drawn and written one at a
# time, so 500 MB of address space are enough for the whole set.
"$BATCH" --seeds 1 --turns 100 --tribute 0:2999 --out many.csv 2> /dev/null
( ulimit -v 150000; plot many.csv --out kept 2> stderr.txt )
code=$?
check "out of memory at 150000 kB: exit 1 (got $code)" test "$code" -eq 1
check "out of memory at 150000 kB: says so ($(tail -n 1 stderr.txt))" grep -qx "quorvath-plot: out of memory" stderr.txt
check "out of memory at 150000 kB: the earlier set whole" diff -r kept kept-before
rm -rf enough
( ulimit -v 500000; plot many.csv --out enough 2> stderr.txt )
code=$?
check "3,000 combinations within 500000 kB: exit 0 (got $code: $(tail -n 1 stderr.txt))" test "$code" -eq 0
check "3,000 combinations within 500000 kB: the whole set" test "$(ls enough | wc -l)" -eq 24

# ---- A run stopped at any point leaves one whole set. SIGINT and SIGTERM wait while the set is
# written; a SIGKILL's leftovers (hidden files, or a set whose files were all written but not all
# renamed) are removed or finished by the next run into the folder. The old set is of sweep.csv,
# the new of a larger sweep that takes about a second to plot; signals come at several delays.
"$BATCH" --seeds 1-100 --g 1:3:0.5 --turns 200 --out new.csv 2> /dev/null
rm -rf kill kill-old kill-new
plot sweep.csv --out kill-old
plot new.csv --out kill-new
same_set() {  # same_set DIR REFERENCE: every chart file of DIR is the one in REFERENCE
    local f
    for f in $(names ''); do cmp -s "$1/$f" "$2/$f" || return 1; done
}
whole_set() { { same_set "$1" kill-old || same_set "$1" kill-new; } && test -z "$(ls -A "$1" | grep '^\.')"; }
for sig in INT TERM KILL; do
    for delay in 0.1 0.3 0.5 0.7 0.9 1.1; do
        rm -rf kill && cp -r kill-old kill
        # The signal goes to the tool itself (env runs it in its own process), not to a shell
        # around it, which would leave the tool running on while the set is checked.
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PLOT" new.csv --out kill 2> /dev/null &
        run=$!
        sleep "$delay"
        kill -s "$sig" "$run" 2> /dev/null
        wait "$run"
        code=$?
        if [ "$sig" = KILL ]; then
            # The next run (another set, against g) finishes or removes what the killed one left.
            plot new.csv --out kill --by g 2> /dev/null
        fi
        check "[SIG$sig after $delay s, exit $code] one whole set, no hidden file ($(ls -A kill | grep '^\.' | head -n 3))" \
            whole_set kill
    done
done
# A killed run whose files were all written but not all renamed (its list of renames named) is
# finished by the next run; one killed before its list was whole is removed. The run is given a
# process that has ended.
host=$(uname -n | tr '/-' '__')
bash -c 'exit 0' &
dead=$!
wait "$dead"
for list in done .new; do
    rm -rf kill && cp -r kill-old kill
    : > listed.txt
    for f in $(names ''); do
        cp "kill-new/$f" "kill/.$f.plot-$host-$dead-abcdef"
        printf '%s\t%s\n' ".$f.plot-$host-$dead-abcdef" "$f" >> listed.txt
    done
    name=".quorvath-plot-set-$host-$dead"
    [ "$list" = .new ] && name="$name.new"
    cp listed.txt "kill/$name"
    plot new.csv --out kill --by g 2> /dev/null
    want=kill-new
    [ "$list" = .new ] && want=kill-old
    check "[a dead run's list, $list] the next run leaves the set of $want" same_set kill "$want"
    check "[a dead run's list, $list] no hidden file left ($(ls -A kill | grep '^\.' | head -n 3))" \
        test -z "$(ls -A kill | grep '^\.')"
done

# A stop signal that comes while the files are renamed waits for the last rename, whichever of the
# tool's threads (Qt starts some) the kernel would give it to. The renames are slowed by strace, and
# the signal is sent once the list of renames exists.
for sig in INT TERM; do
    rm -rf kill && cp -r kill-old kill
    strace -f -qq -o /dev/null -e trace=rename -e inject=rename:delay_enter=200000 \
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PLOT" new.csv --out kill 2> /dev/null &
    tracer=$!
    list=""
    for _ in $(seq 600); do
        list=$(cd kill && ls -A | grep '^\.quorvath-plot-set-.*-[0-9]*$' | head -n 1)
        [ -n "$list" ] && break
        sleep 0.05
    done
    check "[SIG$sig while renaming] the renames began" test -n "$list"
    [ -n "$list" ] && kill -s "$sig" "${list##*-}"
    wait "$tracer"
    check "[SIG$sig while renaming] the new set whole" same_set kill kill-new
    check "[SIG$sig while renaming] no hidden file left ($(ls -A kill | grep '^\.' | head -n 3))" \
        test -z "$(ls -A kill | grep '^\.')"
done

# ---- Turns far apart cost their rows: turn 2147483647 and a gap of a hundred million.
{ head -n 2 sweep.csv; awk -F, -v OFS=, 'NR == 3 { $13 = 100000000; print; $13 = 2147483647; print }' sweep.csv; } > far.csv
( ulimit -v 4000000; plot far.csv --out far 2> stderr.txt )
check "far turns: exit 0: $(cat stderr.txt)" test $? -eq 0
check "far turns: three turns in the table" test "$(cut -d, -f1 far/states.csv | tail -n +2 | tr '\n' ' ')" = "1 100000000 2147483647 "

# ---- Values near the largest double: the mean is written, an interval beyond the doubles refused.
max=1.7976931348623157e308
written=1.7976931348623157e+308  # as the tools write it
awk -F, -v OFS=, -v max="$max" 'NR > 1 { $14 = max } 1' sweep.csv > huge.csv
plot huge.csv --out huge --by g 2> stderr.txt
check "largest double: exit 0" test $? -eq 0
check "largest double: silent: $(cat stderr.txt)" test ! -s stderr.txt
check "largest double: mean and interval written as themselves" \
    test "$(cut -d, -f4- huge/mean_gdp-by-g.csv | sort -u | tr '\n' ' ')" = "$written,$written,$written mean,ci_low,ci_high "
plot huge.csv --out huge-turns 2> stderr.txt
check "largest double, per turn: silent" test ! -s stderr.txt
check "largest double, per turn: mean and percentiles written as themselves" \
    test "$(cut -d, -f5- huge-turns/mean_gdp.csv | sort -u | tr '\n' ' ')" = "$written,$written,$written mean,p10,p90 "
awk -F, -v OFS=, -v max="$max" 'NR > 1 { $14 = ($2 % 2 ? max : -max) } 1' sweep.csv > wide.csv
plot wide.csv --out wide --by g > /dev/null 2> stderr.txt
code=$?
check "interval beyond the doubles: exit 2 (got $code)" test "$code" -eq 2
check "interval beyond the doubles: says so: $(cat stderr.txt)" \
    grep -q "^quorvath-plot: wide.csv: mean_gdp-by-g: the 95% confidence interval at g = 1 (catastrophe = 0.2) reaches beyond the largest double$" stderr.txt
check "interval beyond the doubles: nothing written" test ! -e wide

# ---- A long world is drawn with the points its width can show; the table keeps every turn.
awk -F';' -v OFS=';' 'NR == 1 { print; next } NR == 2 { for (t = 1; t <= 20000; ++t) { $1 = t; $2 = t * 7 % 97; print } }' \
    stats.csv > long.csv
plot long.csv --out long --width 400
check "long world: exit 0" test $? -eq 0
check "long world: every turn in the table" test "$(wc -l < long/mean_gdp.csv)" -eq 20001
check "long world: the SVG draws at most two points per pixel column" test "$(stat -c %s long/mean_gdp.svg)" -lt 200000

check_summary
