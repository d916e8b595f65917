#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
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
rm -f ../keep.csv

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
rm many/17.csv
# shellcheck disable=SC2086
"$BATCH" $MANY --merge many/[0-9]*.csv --out many-merged.csv 2> err.txt
check "one lost shard of 70 is refused" test $? -eq 1
check "one lost shard of 70 is named" grep -q 'runs in none of the files: 17, 87 (2 runs, the runs of --shard 17/70)' err.txt
check "a refused merge keeps the earlier merge" cmp -s many-merged.csv many-single.csv

check_summary
