#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# quorvath-batch --merge: the shards of a sweep give the single-machine files byte for byte, in any
# order and any number; broken shard sets are refused with the file and the runs concerned and
# leave no output. Usage: merge_test.sh path/to/quorvath-batch
set -uo pipefail
# shellcheck source=../check.sh
source "$(dirname "${BASH_SOURCE[0]}")/../check.sh"
BATCH="$(realpath "$1")"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1

# Seven seeds at two depreciations, the second making every run fail part way (runs 7..13), so
# runs have different numbers of rows. Shard 1 of 3 holds runs 1, 4, 7, 10 and 13.
SWEEP='--seeds 1-7 --depreciation 0.9,10 --turns 50 --jobs 2'
merge() {  # merge --out|--summary OUTPUT FILES...: the merge of this sweep, stderr in err.txt
    local option="$1" output="$2"
    shift 2
    # shellcheck disable=SC2086
    "$BATCH" $SWEEP --merge "$@" "$option" "$output" 2> err.txt
}
mkdir shards
for k in 0 1 2; do
    # shellcheck disable=SC2086
    "$BATCH" $SWEEP --shard $k/3 --out shards/shard-$k.csv --summary shards/summary-$k.csv 2> /dev/null
done
# shellcheck disable=SC2086
"$BATCH" $SWEEP --out single.csv --summary single-summary.csv 2> /dev/null
check "the sweep has failed runs" grep -q 'Floating point overflow' single-summary.csv
cd shards || exit 1

# ---- The good sets: the merge is the single-machine file, whatever the order of the files.
for order in "shard-0.csv shard-1.csv shard-2.csv" "shard-2.csv shard-0.csv shard-1.csv"; do
    rm -f ../merged.csv
    # shellcheck disable=SC2086
    merge --out ../merged.csv $order
    check "[$order] merges with exit 0" test $? -eq 0
    check "[$order] gives the single-machine file" cmp -s ../merged.csv ../single.csv
done
merge --summary ../merged-summary.csv summary-*.csv
check "summaries merge with exit 0" test $? -eq 0
check "summaries give the single-machine summary" cmp -s ../merged-summary.csv ../single-summary.csv

# ---- Broken sets, made from shard 1.
size=$(stat -c %s shard-1.csv)
head -c $((size - 20)) shard-1.csv > cut-row-1.csv     # stopped inside the last row of run 13
head -n -5 shard-1.csv > cut-run-1.csv                 # stopped at a row's end inside run 13
cp shard-1.csv copy-1.csv
sed '1s/states_after/states_later/' shard-1.csv > header-1.csv
sed '3{h;d};4G' shard-1.csv > swapped-1.csv            # run 1's turns 2 and 3 swapped
: > empty-1.csv
# Values no sweep writes, in row 3 (run 1, turn 2): column 15 is gdp_per_head, 20 states_after.
for value in hello nan '' -1e308 1e+400 0.10; do
    awk -F, -v OFS=, -v v="$value" 'NR == 3 { $15 = v } 1' shard-1.csv > "value[$value]-1.csv"
done
awk -F, -v OFS=, 'NR == 3 { $20 = $20 "\r" } 1' shard-1.csv > cr-1.csv
awk -F, -v OFS=, 'NR == 3 { $20 = "+" $20 } 1' shard-1.csv > plus-1.csv
awk -F, -v OFS=, 'NR == 3 { $20 = 38 } 1' shard-1.csv > states-1.csv
printf '\xEF\xBB\xBF' | cat - shard-1.csv > bom-1.csv
sed 's/$/\r/' shard-1.csv > crlf-1.csv
{ head -n 2 shard-1.csv; head -c 3000 /dev/zero | tr '\0' 7; echo; } > long-1.csv
# shellcheck disable=SC2086
"$BATCH" ${SWEEP/0.9,10/0.9,11} --shard 1/3 --out other-1.csv 2> /dev/null
# shellcheck disable=SC2086
"$BATCH" ${SWEEP/--turns 50/--turns 40} --shard 1/3 --out turns40-1.csv 2> /dev/null
# shellcheck disable=SC2086
"$BATCH" ${SWEEP/--turns 50/--turns 60} --shard 1/3 --out turns60-1.csv 2> /dev/null

# Case | files | what standard error must say (an extended regular expression).
broken=(
    "missing shard|shard-0.csv shard-2.csv|runs in none of the files: 1, 4, 7, 10, 13 \(5 runs, the runs of --shard 1/3\)"
    "missing file|shard-0.csv shard-1.csv shard-3.csv|shard-3.csv: cannot open: No such file"
    "duplicate runs|shard-0.csv shard-1.csv shard-2.csv copy-1.csv|run 1 is in both shard-1.csv and copy-1.csv"
    "differing header|shard-0.csv header-1.csv shard-2.csv|header-1.csv:1: the header differs"
    "truncated row|shard-0.csv cut-row-1.csv shard-2.csv|cut-row-1.csv:[0-9]+: the last row is cut off in run 13: its shard was stopped"
    "cut at a row's end|shard-0.csv cut-run-1.csv shard-2.csv|cut-run-1.csv: run 13 stops after turn [0-9]+ of 50 but plays on"
    "empty shard|shard-0.csv empty-1.csv shard-2.csv|empty-1.csv: the file is empty"
    "rows out of order|shard-0.csv swapped-1.csv shard-2.csv|swapped-1.csv:3: run 1 has its turn 3 where turn 2 is due"
    "another sweep|shard-0.csv other-1.csv shard-2.csv|other-1.csv:[0-9]+: run 7 has the seed and parameters 7,1,10,11,.* where this sweep has 7,1,10,10,"
    "fewer turns|shard-0.csv turns40-1.csv shard-2.csv|turns40-1.csv: run 1 stops after turn 40 of 50 but plays on"
    "more turns|shard-0.csv turns60-1.csv shard-2.csv|turns60-1.csv:52: run 1 has more than the sweep's 50 turns"
    "summaries to --out|shard-0.csv summary-1.csv shard-2.csv|summary-1.csv:1: the file holds summaries: merge it with --summary"
    # Every value as its column requires: finite reals in the shortest text, whole numbers of states.
    "a word|shard-0.csv value[hello]-1.csv shard-2.csv|value\[hello\]-1.csv:3: column gdp_per_head holds 'hello', where this tool writes a finite number"
    "nan|shard-0.csv value[nan]-1.csv shard-2.csv|value\[nan\]-1.csv:3: column gdp_per_head holds 'nan'"
    "an empty cell|shard-0.csv value[]-1.csv shard-2.csv|value\[\]-1.csv:3: column gdp_per_head holds ''"
    "a real not as written|shard-0.csv value[-1e308]-1.csv shard-2.csv|value\[-1e308\]-1.csv:3: column gdp_per_head holds '-1e308'"
    "beyond the doubles|shard-0.csv value[1e+400]-1.csv shard-2.csv|value\[1e\+400\]-1.csv:3: column gdp_per_head holds '1e\+400'"
    "a trailing zero|shard-0.csv value[0.10]-1.csv shard-2.csv|value\[0.10\]-1.csv:3: column gdp_per_head holds '0.10'"
    "a stray CR|shard-0.csv cr-1.csv shard-2.csv|cr-1.csv:3: column states_after holds '[0-9]+\\\\r', where this tool writes a whole number in 0..37"
    "a sign|shard-0.csv plus-1.csv shard-2.csv|plus-1.csv:3: column states_after holds '\+[0-9]+'"
    "more states than cells|shard-0.csv states-1.csv shard-2.csv|states-1.csv:3: column states_after holds '38'"
    # What sets a header apart when it looks the same.
    "a byte order mark|shard-0.csv bom-1.csv shard-2.csv|bom-1.csv:1: the header differs from this tool's header of rows per turn: it starts with a byte order mark"
    "CR LF line ends|shard-0.csv crlf-1.csv shard-2.csv|crlf-1.csv:1: the header differs .*: its line ends with CR LF, where this tool writes LF alone"
    "a renamed column|shard-0.csv header-1.csv shard-2.csv|header-1.csv:1: the header differs .*: column 20 is 'states_later' where this tool writes 'states_after'"
    # A line longer than any row is refused as soon as it passes the bound.
    "an endless line|shard-0.csv long-1.csv shard-2.csv|long-1.csv:3: the line is longer than 1024 bytes"
    "/dev/zero|shard-0.csv /dev/zero shard-2.csv|/dev/zero:1: the line is longer than 1024 bytes"
)
for case in "${broken[@]}"; do
    IFS='|' read -r what files message <<< "$case"
    failed_before=$failed
    printf 'earlier results\n' > ../keep.csv
    before=$(ls -A . .. | tr '\n' ' ')
    # shellcheck disable=SC2086
    merge --out ../keep.csv $files
    code=$?
    check "[$what] exits with 1 (got $code)" test "$code" -eq 1
    check "[$what] says what is wrong" grep -Eq "^quorvath-batch: $message" err.txt
    check "[$what] says nothing was merged" grep -q "nothing merged, '../keep.csv' not written" err.txt
    check "[$what] keeps the output file as it was" test "$(cat ../keep.csv)" = "earlier results"
    check "[$what] leaves no other file" test "$(ls -A . .. | tr '\n' ' ')" = "$before"
    [ "$failed" -eq "$failed_before" ] || cat err.txt
done
merge --summary ../keep.csv summary-0.csv summary-2.csv
check "a missing summary shard exits with 1" test $? -eq 1
check "a missing summary shard names its runs" grep -q 'the runs of --shard 1/3' err.txt

# Summaries: a run that claims an early floating-point error is played again, and its row must be
# the one played again. Row 2 of shard 1 is run 1 (all 50 turns), row 4 run 7 (failed at a turn).
awk -F, -v OFS=, 'NR == 2 { $13 = 10; $21 = "turn 11: Floating point overflow" } 1' summary-1.csv > claim-1.csv
awk -F, -v OFS=, 'NR == 4 { $21 = "turn 12: Floating point overflow" } 1' summary-1.csv > other-turn-1.csv
awk -F, -v OFS=, 'NR == 4 { $14 = "12" } 1' summary-1.csv > other-value-1.csv
awk -F, -v OFS=, 'NR == 3 { $14 = "inf" } 1' summary-1.csv > inf-1.csv
broken_summaries=(
    "a claimed error|claim-1.csv|claim-1.csv:2: run 1 claims an error after 10 turns, but played again it gives: 1,2,.*,50,"
    "an error at another turn|other-turn-1.csv|other-turn-1.csv:4: run 7 claims an error after [0-9]+ turns, but played again it gives: 7,1,.*turn [0-9]+: Floating point overflow"
    "another value at the error|other-value-1.csv|other-value-1.csv:4: run 7 claims an error after [0-9]+ turns, but played again"
    "inf|inf-1.csv|inf-1.csv:3: column mean_gdp holds 'inf'"
)
for case in "${broken_summaries[@]}"; do
    IFS='|' read -r what file message <<< "$case"
    printf 'earlier results\n' > ../keep.csv
    merge --summary ../keep.csv summary-0.csv "$file" summary-2.csv
    code=$?
    check "[summary: $what] exits with 1 (got $code)" test "$code" -eq 1
    check "[summary: $what] says what is wrong ($(head -n 1 err.txt))" grep -Eq "^quorvath-batch: $message" err.txt
    check "[summary: $what] keeps the output file as it was" test "$(cat ../keep.csv)" = "earlier results"
done
rm -f ../keep.csv

# ---- --verify K plays K runs of every file again: a value changed to another that the tool could
# have written (a file of another build) passes every check but that one. K covers all five runs
# of shard 1, so the changed run is among those played.
awk -F, -v OFS=, 'NR == 30 { $14 = $14 + 1 } 1' shard-1.csv > build-1.csv
merge --out ../other-build.csv shard-0.csv build-1.csv shard-2.csv
check "a changed value that the tool could write passes without --verify" test $? -eq 0
# shellcheck disable=SC2086
"$BATCH" $SWEEP --merge shard-0.csv build-1.csv shard-2.csv --out ../verified.csv --verify 5 2> err.txt
check "--verify 5 refuses it (exit 1)" test $? -eq 1
check "--verify 5 names the file and the run" \
    grep -q '^quorvath-batch: build-1.csv: run 1 differs from the same run played again by this program' err.txt
check "--verify 5 writes nothing" test ! -e ../verified.csv
for kind in "--out|shard" "--summary|summary"; do
    IFS='|' read -r option prefix <<< "$kind"
    # shellcheck disable=SC2086
    "$BATCH" $SWEEP --merge $prefix-2.csv $prefix-0.csv $prefix-1.csv "$option" ../verified.csv --verify 2 2> err.txt
    code=$?
    check "[$option] --verify 2 of good files merges (exit 0, $(cat err.txt))" test "$code" -eq 0
    rm -f ../verified.csv
done

# --verify-seed S chooses the same runs each time, and a failed check names the seed that
# repeats it: with 2 of shard 1's 5 runs played, some seeds catch the changed run and some do not,
# and each seed gives the same answer twice.
caught=0
for seed in 1 2 3 4 5 6; do
    for attempt in 1 2; do
        # shellcheck disable=SC2086
        "$BATCH" $SWEEP --merge shard-0.csv build-1.csv shard-2.csv --out ../seeded.csv --verify 2 \
            --verify-seed "$seed" > /dev/null 2> "seeded-$attempt.txt"
        echo $? >> "seeded-$attempt.txt"
        rm -f ../seeded.csv
    done
    check "[--verify-seed $seed] the same runs are checked each time" cmp -s seeded-1.txt seeded-2.txt
    if [ "$(tail -n 1 seeded-1.txt)" -eq 1 ]; then
        caught=$((caught + 1))
        check "[--verify-seed $seed] the failure names its seed" \
            grep -q "^quorvath-batch: the runs played again were chosen with --verify-seed $seed," seeded-1.txt
    fi
done
check "some seeds catch the changed run and some do not ($caught of 6)" test "$caught" -gt 0 -a "$caught" -lt 6
# Without a seed, the one chosen is named, and given again it repeats the check.
# shellcheck disable=SC2086
"$BATCH" $SWEEP --merge shard-0.csv build-1.csv shard-2.csv --out ../seeded.csv --verify 5 2> err.txt
seed=$(sed -n 's/.*chosen with --verify-seed \([0-9]*\),.*/\1/p' err.txt)
check "a failed check without --verify-seed names the seed it used ($(tail -n 1 err.txt))" test -n "$seed"
# shellcheck disable=SC2086
"$BATCH" $SWEEP --merge shard-0.csv build-1.csv shard-2.csv --out ../seeded.csv --verify 5 --verify-seed "${seed:-0}" \
    2> err-again.txt
check "the named seed repeats the check" cmp -s err.txt err-again.txt

# ---- The rest of a stopped sweep (--from) merges with what it left.
# shellcheck disable=SC2086
"$BATCH" $SWEEP --from 9 --out ../rest.csv 2> /dev/null
awk -F, 'NR == 1 || $1 < 9' ../single.csv > ../first.csv
merge --out ../joined.csv ../first.csv ../rest.csv
check "the runs before 9 and --from 9 merge into the single-machine file" cmp -s ../joined.csv ../single.csv

# ---- Pipes and FIFOs are read as they come, once.
mkfifo ../fifo
cat shard-1.csv > ../fifo &
merge --out ../piped.csv shard-0.csv ../fifo <(cat shard-2.csv)
code=$?
check "a FIFO and a pipe merge with exit 0 ($(cat err.txt))" test "$code" -eq 0
check "a FIFO and a pipe give the single-machine file" cmp -s ../piped.csv ../single.csv
rm -f ../piped.csv

# ---- Bad options: exit 2, nothing merged.
cp shard-2.csv ../shard-2-before.csv
bad_options=(
    "--merge shard-0.csv shard-1.csv shard-2.csv --out ../bad.csv --shard 0/3|without --shard"
    "--merge shard-0.csv shard-1.csv shard-2.csv --out -|not standard output"
    "--merge shard-0.csv shard-1.csv shard-2.csv|not standard output"
    "--merge shard-0.csv shard-1.csv shard-2.csv --out ../bad.csv --summary ../bad2.csv|writes one file"
    "--merge --out ../bad.csv|needs the files to merge"
    "--merge shard-0.csv shard-1.csv shard-2.csv --out shard-2.csv|is also one of the files to merge"
    "--merge shard-0.csv shard-1.csv shard-2.csv --out /dev/null|writes a regular file, and '/dev/null' is not one"
)
for case in "${bad_options[@]}"; do
    IFS='|' read -r args message <<< "$case"
    # shellcheck disable=SC2086
    "$BATCH" $SWEEP $args > out.txt 2> err.txt
    code=$?
    check "[$args] exits with 2 (got $code)" test "$code" -eq 2
    check "[$args] says why" grep -q -- "$message" err.txt
    check "[$args] writes nothing" test ! -s out.txt -a ! -e ../bad.csv -a ! -e ../bad2.csv
done
"$BATCH" --g 1,2 --turns 5 --merge shard-0.csv --out ../bad.csv 2> err.txt
check "a merge without seeds exits with 2" test $? -eq 2
check "a merge without seeds asks for them" grep -q "needs the sweep's seeds" err.txt
check "/dev/null is still a device" test -c /dev/null
printf 'earlier results\n' > ../linked-target.csv
ln -s linked-target.csv ../link.csv
merge --out ../link.csv shard-0.csv shard-1.csv shard-2.csv
check "a merge through a symbolic link writes the file it names" cmp -s ../linked-target.csv ../single.csv
check "a merge through a symbolic link keeps the link" test -L ../link.csv
check "shard 2 is left as it was" cmp -s shard-2.csv ../shard-2-before.csv

# ---- The merge's target: locked as a sweep locks it, written under no name until it is whole.
cd "$WORK" || exit 1
# A sweep writing the target keeps it: the merge is refused and the sweep goes on.
"$BATCH" --seeds 1-100000 --turns 300 --jobs 1 --out busy.csv 2> /dev/null &
sweep=$!
trap 'kill "$sweep" 2> /dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 200); do [ -s busy.csv ] && break; sleep 0.05; done
# shellcheck disable=SC2086
"$BATCH" $SWEEP --merge shards/shard-[0-2].csv --out busy.csv 2> err.txt
check "a merge onto a file a sweep is writing exits with 2" test $? -eq 2
check "a merge onto a file a sweep is writing says so" \
    grep -qx "quorvath-batch: the output file 'busy.csv' is being written by another process" err.txt
check "the sweep goes on" kill -0 "$sweep"
kill "$sweep"
wait "$sweep" 2> /dev/null
# A merge killed with SIGKILL at any point leaves nothing: it is held reading a FIFO that gets the
# first rows of shard 1, with its unnamed output open, and killed there.
mkdir held
cp shards/shard-0.csv shards/shard-2.csv held/
mkfifo held/shard-1.csv
exec 7<> held/shard-1.csv
head -n 30 shards/shard-1.csv >&7
printf 'earlier results\n' > held/target.csv
# shellcheck disable=SC2086
"$BATCH" $SWEEP --merge held/shard-0.csv held/shard-1.csv held/shard-2.csv --out held/target.csv 2> /dev/null &
merging=$!
for _ in $(seq 200); do ls -l /proc/$merging/fd 2> /dev/null | grep -q '(deleted)' && break; sleep 0.05; done
check "the merge writes an unnamed file" bash -c "ls -l /proc/$merging/fd | grep -q '$WORK/held/#[0-9]* (deleted)'"
# A sweep is refused the target the merge holds.
"$BATCH" --seeds 1-2 --turns 3 --out held/target.csv 2> err.txt
check "a sweep onto the target of a merge is refused" grep -q "is being written by another process" err.txt
kill -9 "$merging"
wait "$merging" 2> /dev/null
exec 7>&-
check "a killed merge leaves no file" test "$(ls -A held | tr '\n' ' ')" = "shard-0.csv shard-1.csv shard-2.csv target.csv "
check "a killed merge leaves the target as it was" test "$(cat held/target.csv)" = "earlier results"
# A read-only file system is a failure while working (exit 1), not bad input.
mkdir read-only
if mount -t tmpfs -o ro,size=1m quorvath-test read-only 2> /dev/null; then
    trap 'umount "$WORK/read-only"; rm -rf "$WORK"' EXIT
    # shellcheck disable=SC2086
    "$BATCH" $SWEEP --merge shards/shard-[0-2].csv --out read-only/merged.csv 2> err.txt
    code=$?
    check "a read-only target exits with 1 ($(cat err.txt))" test "$code" -eq 1
    check "a read-only target says so" grep -q "Read-only file system" err.txt
    umount read-only
    trap 'rm -rf "$WORK"' EXIT
else
    echo "SKIPPED: a read-only file system (no mount here)"
fi

# ---- Where the file system has no unnamed files (FUSE, here a bindfs mount the test makes; NFS is
# the same case), the merge writes a hidden file named with its host and process. The next merge
# into that folder removes one that a killed merge left; a running merge's file and another host's
# are kept. Skipped where no bindfs mount can be made.
mkdir fuse-src fuse
if command -v bindfs > /dev/null && bindfs fuse-src fuse 2> /dev/null; then
    trap 'umount "$WORK/fuse" 2> /dev/null; rm -rf "$WORK"' EXIT
    host=$(uname -n | tr '/-' '__')
    mkfifo slow.csv
    exec 8<> slow.csv
    head -n 30 shards/shard-1.csv >&8
    # shellcheck disable=SC2086
    "$BATCH" $SWEEP --merge shards/shard-0.csv slow.csv shards/shard-2.csv --out fuse/target.csv 2> /dev/null &
    merging=$!
    for _ in $(seq 200); do [ -n "$(ls -A fuse)" ] && break; sleep 0.05; done
    check "[bindfs] the merge writes a hidden file named with its host and process ($(ls -A fuse))" \
        bash -c "ls -A fuse | grep -qx '\.target\.csv\.merging-$host-$merging-......'"
    kill -9 "$merging"
    wait "$merging" 2> /dev/null
    exec 8>&-
    check "[bindfs] a killed merge leaves its hidden file" test "$(ls -A fuse | wc -l)" -eq 1
    : > "fuse/.target.csv.merging-$host-$$-abcdef"              # a merge that runs: this shell
    : > "fuse/.target.csv.merging-other_host-$merging-abcdef"   # a merge on another host
    # shellcheck disable=SC2086
    "$BATCH" $SWEEP --merge shards/shard-[0-2].csv --out fuse/target.csv 2> err.txt
    code=$?
    check "[bindfs] the next merge exits with 0 ($(cat err.txt))" test "$code" -eq 0
    check "[bindfs] the next merge is the single-machine file" cmp -s fuse/target.csv single.csv
    kept=$(printf '%s\n' ".target.csv.merging-$host-$$-abcdef" ".target.csv.merging-other_host-$merging-abcdef" \
        target.csv target.json | LC_ALL=C sort | tr '\n' ' ')
    check "[bindfs] the killed merge's file is removed, the others kept ($(ls -A fuse | tr '\n' ' '))" \
        test "$(ls -A fuse | LC_ALL=C sort | tr '\n' ' ')" = "$kept"
    umount fuse
    trap 'rm -rf "$WORK"' EXIT
else
    echo "SKIPPED: a file system without unnamed files (no bindfs mount here)"
fi

# ---- More shards than the merge holds open at once, given in a shuffled order.
cd "$WORK" || exit 1
mkdir many
MANY='--seeds 1-35 --g 1,2,3,4 --turns 3 --jobs 1'
for k in $(seq 0 69); do
    # shellcheck disable=SC2086
    "$BATCH" $MANY --shard $k/70 --out many/$k.csv --summary many/summary-$k.csv
done
# shellcheck disable=SC2086
"$BATCH" $MANY --out many-single.csv --summary many-single-summary.csv
# shellcheck disable=SC2046,SC2086
"$BATCH" $MANY --merge $(ls many/[0-9]*.csv | shuf) --out many-merged.csv
check "70 shuffled shards merge with exit 0" test $? -eq 0
check "70 shuffled shards give the single-machine file" cmp -s many-merged.csv many-single.csv
# shellcheck disable=SC2046,SC2086
"$BATCH" $MANY --merge $(ls many/summary-*.csv | shuf) --summary many-merged-summary.csv
check "70 shuffled summaries give the single-machine summary" cmp -s many-merged-summary.csv many-single-summary.csv
# Under a low open-file limit the merge holds fewer files open at once.
for limit in 16 7; do
    # shellcheck disable=SC2046,SC2086
    (ulimit -n $limit && "$BATCH" $MANY --merge $(ls many/[0-9]*.csv | shuf) --out many-limited.csv 2> err.txt)
    code=$?
    check "[ulimit -n $limit] 70 shards merge with exit 0 ($(cat err.txt))" test "$code" -eq 0
    check "[ulimit -n $limit] 70 shards give the single-machine file" cmp -s many-limited.csv many-single.csv
    rm -f many-limited.csv
done
rm many/17.csv
# shellcheck disable=SC2086
"$BATCH" $MANY --merge many/[0-9]*.csv --out many-merged.csv 2> err.txt
check "one lost shard of 70 is refused" test $? -eq 1
check "one lost shard of 70 is named" grep -q 'runs in none of the files: 17, 87 (2 runs, the runs of --shard 17/70)' err.txt
check "a refused merge keeps the earlier merge" cmp -s many-merged.csv many-single.csv

check_summary
