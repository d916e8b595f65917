#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# quorvath-batch --design: the points of a CSV, each played with every seed, numbered, sharded,
# merged and summarised as a grid is; the CSV as R, spreadsheets and pandas write it; bad design
# files refused. Usage: design_test.sh path/to/quorvath-batch [path/to/quorvath-plot]
set -uo pipefail
# shellcheck source=../check.sh
source "$(dirname "${BASH_SOURCE[0]}")/../check.sh"
BATCH="$(realpath "$1")"
PLOT="${2:+$(realpath "$2")}"
enter_work_dir

printf 'g,resource_mean,catastrophe\n1.5,5,0.2\n2.5,9,0.4\n2,7,0.3\n' > points.csv
SWEEP=(--design points.csv --seeds 1-3 --turns 20 --tribute 12)

# ---- Every point with every seed, the seeds fastest; the point and its parameters in every row.
"$BATCH" "${SWEEP[@]}" --out out.csv --summary sum.csv 2> err.txt
check "a design sweep exits with 0 and says nothing" test $? -eq 0 -a ! -s err.txt
check "the header names the point after the run" \
    test "$(head -n 1 out.csv | cut -d, -f1-4)" = "run,point,seed,tribute"
check "3 points × 3 seeds × 20 turns" test "$(wc -l < out.csv)" -eq $((1 + 3 * 3 * 20))
check "one summary row per run" test "$(wc -l < sum.csv)" -eq 10
check "runs are numbered point by point, seeds fastest" \
    test "$(cut -d, -f1-3 sum.csv | tail -n +2 | tr '\n' ' ')" = "0,0,1 1,0,2 2,0,3 3,1,1 4,1,2 5,1,3 6,2,1 7,2,2 8,2,3 "
# Each point's runs are the runs of a grid of that point alone (all but the run and point columns).
i=0
while IFS=, read -r g mean cat; do
    "$BATCH" --seeds 1-3 --turns 20 --tribute 12 --g "$g" --resource-mean "$mean" --catastrophe "$cat" --out grid.csv
    check "point $i plays as the grid of g=$g resource_mean=$mean catastrophe=$cat" \
        cmp -s <(tail -n +2 grid.csv | cut -d, -f2-) <(awk -F, -v p="$i" 'NR > 1 && $2 == p' out.csv | cut -d, -f3-)
    i=$((i + 1))
done < <(tail -n +2 points.csv)

# ---- The same design as R's write.csv (quoted names, row names), a spreadsheet (byte-order mark,
# CRLF, blank line at the end) and pandas (whole numbers as reals) write it: the same sweep.
printf '"","g","resource_mean","catastrophe"\n"1",1.5,5,0.2\n"2",2.5,9,0.4\n"3",2,7,0.3\n' > r.csv
printf '\xef\xbb\xbfg,resource_mean,catastrophe\r\n1.5,5,0.2\r\n2.5,9,0.4\r\n2,7,0.3\r\n\r\n' > sheet.csv
printf ',g,resource-mean,catastrophe\n0,1.5,5.0,0.2\n1,2.5,9.0,0.4\n2,2.0,7.0,0.3\n' > pandas.csv
for f in r.csv sheet.csv pandas.csv; do
    "$BATCH" --design "$f" --seeds 1-3 --turns 20 --tribute 12 --out "same-$f"
    check "the design as in $f gives the same sweep" cmp -s out.csv "same-$f"
done

# ---- '--design -' reads the design from standard input, as from a sampler's pipe.
"$BATCH" --design - --seeds 1-3 --turns 20 --tribute 12 --out piped.csv < points.csv
check "the design from standard input gives the same sweep" cmp -s out.csv piped.csv

# ---- Shards merged with the same --design are the whole sweep, rows and summaries.
for k in 0 1; do "$BATCH" "${SWEEP[@]}" --shard "$k/2" --out "shard$k.csv" --summary "sum$k.csv"; done
"$BATCH" "${SWEEP[@]}" --merge shard1.csv shard0.csv --out merged.csv
check "the merged shards are the whole sweep" cmp -s out.csv merged.csv
"$BATCH" "${SWEEP[@]}" --merge sum0.csv sum1.csv --summary merged-sum.csv
check "the merged summaries are the whole summary" cmp -s sum.csv merged-sum.csv
printf 'g,resource_mean,catastrophe\n1.5,5,0.2\n2.5,9,0.4\n2,8,0.3\n' > other.csv
"$BATCH" --design other.csv --seeds 1-3 --turns 20 --tribute 12 --merge shard0.csv shard1.csv --out bad-merge.csv \
    2> merge.err
check "shards of another design are refused" test $? -eq 1 -a ! -e bad-merge.csv
check "the refusal names the run whose parameters differ" grep -q 'run 6 has the seed and parameters' merge.err

# ---- --from plays the rest of a stopped design sweep: its runs are numbered over the points, so
# it takes run numbers beyond the seeds' count (here 3 points × 20 seeds = 60 runs). Each row:
# --from N | --shard K/3 or nothing.
"$BATCH" --design points.csv --seeds 1-20 --turns 4 --out whole.csv
for row in "51|" "14|1/3" "52|1/3" "59|2/3"; do
    IFS='|' read -r from shard <<< "$row"
    rm -f rest.csv
    "$BATCH" --design points.csv --seeds 1-20 --turns 4 --from "$from" ${shard:+--shard "$shard"} --out rest.csv \
        2> rest.err
    code=$?
    check "--from $from ${shard:+--shard $shard }in a design sweep exits with 0 ($(cat rest.err))" test "$code" -eq 0
    check "--from $from ${shard:+--shard $shard }plays the sweep's runs from $from on" cmp -s rest.csv \
        <(awk -F, -v from="$from" -v k="${shard%/*}" 'NR == 1 || ($1 >= from && (k == "" || $1 % 3 == k))' whole.csv)
done
"$BATCH" --design points.csv --seeds 1-20 --turns 4 --from 60 --out rest.csv 2> rest.err
check "--from past a design sweep's runs is refused" \
    grep -qF "option --from: run 60 is not in the sweep, which has 60 runs" rest.err

# ---- Bad design files: exit 2, one line naming the file and line, nothing written. Each row: the
# file's text (printf) | extra options | a fragment of the message.
echo keep > keep.csv
bad_cases=(
    'gg\n1\n| | bad.csv:1: unknown parameter '"'gg'"
    'g\nfast\n| | bad.csv:2: g: '"'fast'"' is not a number'
    'g\n1:3:1\n| | bad.csv:2: g: '"'1:3:1'"' is not a number'
    'g\n1e999\n| | bad.csv:2: g: '"'1e999'"' is too large for a double'
    'resource_mean\n7.5\n| | bad.csv:2: resource_mean: '"'7.5'"' is not a whole number'
    'altruism_mean\n3000000000\n| | bad.csv:2: altruism_mean: '"'3000000000'"' is not a whole number in -2147483648..2147483647'
    'g,tribute\n1,2\n3,4\n5\n| | bad.csv:4: 1 field where the header has 2'
    'g,tribute\n1,2,3\n| | bad.csv:2: 3 fields where the header has 2'
    'g,g\n1,2\n| | bad.csv:1: parameter '"'g'"' is named twice'
    '| | bad.csv: the design is empty'
    '\n\n| | bad.csv: the design is empty'
    'g\n| | bad.csv: the design has no points, only its header'
    'g\n"1\n| | bad.csv:2: a quoted field is not closed'
    'g\n"1,5"\n| | bad.csv:2: g: '"'1,5'"' is not one number'
    'g,tribute\n2,"3,4"\n| | bad.csv:2: tribute: '"'3,4'"' is not one number'
    'g\n"1,5"1\n| | bad.csv:2: a quoted field has more after its closing quote'
    'g\n\033]0;title\007x\n| | bad.csv:2: g: '"'"'\x1B]0;title\x07x'"'"' is not a number'
    'g\nab\0cd\n| | bad.csv:2: g: '"'"'ab\x00cd'"'"' is not a number'
    'g\n%0300dx\n| | bad.csv:2: g: '"'$(printf '%060d' 0)... (301 bytes)'"' is not a number'
    'g\033[31m\n1\n| | bad.csv:1: unknown parameter '"'"'g\x1B[31m'"'"
    'g\n1\n| --g 2 | bad.csv:1: parameter '"'g'"' is also given on the command line (--g)'
    'g\n1\n| --tribute 1,2 | option --tribute: with --design, a parameter the design does not name takes one value'
)
for case in "${bad_cases[@]}"; do
    text="${case%%|*}"
    rest="${case#*|}"
    extra="${rest%%|*}"
    want="${rest#*| }"
    # shellcheck disable=SC2059
    printf "$text" > bad.csv
    rm -f new.csv
    # shellcheck disable=SC2086
    "$BATCH" --design bad.csv --seeds 1-2 --turns 3 $extra --out new.csv --summary keep.csv > stdout.txt 2> stderr.txt
    code=$?
    check "design '$text' $extra: exit 2" test "$code" -eq 2
    check "design '$text' $extra: says '$want'" grep -qF "quorvath-batch: $want" stderr.txt
    check "design '$text' $extra: one line on stderr" test "$(grep -c '' stderr.txt)" -eq 1
    check "design '$text' $extra: nothing written" test ! -e new.csv -a ! -s stdout.txt -a "$(cat keep.csv)" = keep
done
# Lines are bounded as the merge's: a file without line ends is refused at its first kilobyte.
{ printf 'g\n1\n'; head -c 1025 /dev/zero | tr '\0' 1; echo; } > long.csv
for row in "/dev/zero|/dev/zero:1" "long.csv|long.csv:3"; do
    IFS='|' read -r file where <<< "$row"
    timeout 10 "$BATCH" --design "$file" --seeds 1 --out new.csv 2> stderr.txt
    code=$?
    check "[--design $file] exit 2 (got $code)" test "$code" -eq 2 -a ! -e new.csv
    check "[--design $file] the line is named ($(head -c 300 stderr.txt))" \
        grep -qF "quorvath-batch: $where: the line is longer than 1024 bytes" stderr.txt
done
"$BATCH" --design missing.csv --seeds 1 --out new.csv 2> stderr.txt
check "a missing design file: exit 2, named" test $? -eq 2 -a ! -e new.csv
check "a missing design file: the reason" grep -qF "cannot open the design file 'missing.csv': No such file or directory" stderr.txt

# ---- The design is never an output, under its own name, through a symbolic or a hard link, for
# a sweep or a merge: exit 2, named, the design as it was. Each row: the output options | the message.
cp points.csv design.csv
ln -s design.csv design-link.csv
ln design.csv design-hard.csv
own_cases=(
    "--out design.csv|the output file 'design.csv' is the design file 'design.csv'"
    "--summary design.csv|the summary file 'design.csv' is the design file 'design.csv'"
    "--out o.csv --summary design-link.csv|the summary file 'design-link.csv' is the design file 'design.csv'"
    "--out design-hard.csv|the output file 'design-hard.csv' is the design file 'design.csv'"
    "--merge shard0.csv shard1.csv --out design-link.csv|the output file 'design-link.csv' is the design file 'design.csv'"
)
for case in "${own_cases[@]}"; do
    IFS='|' read -r outputs want <<< "$case"
    cp points.csv design.csv  # in place: the links stay links to it
    # shellcheck disable=SC2086
    "$BATCH" --design design.csv --seeds 1-3 --turns 20 --tribute 12 $outputs 2> own.err
    code=$?
    check "[$outputs] refused with exit 2 (got $code)" test "$code" -eq 2
    check "[$outputs] says '$want' ($(cat own.err))" grep -qxF "quorvath-batch: $want" own.err
    check "[$outputs] leaves the design as it was" cmp -s design.csv points.csv
    check "[$outputs] leaves the link a link" test -L design-link.csv
done

# ---- A value outside where its parameter means something is played, with a warning naming the
# range: the first such value of each parameter, on the command line or in a design. Each row: the
# design's text (empty: none) | options | the warning, or nothing.
warn_cases=(
    '| --catastrophe 0,4 | option --catastrophe: 4 is outside its range (0..1, a probability); it is played as given'
    '| --tribute 150 | option --tribute: 150 is outside its range (0..100, a percentage)'
    '| --lambda1 -0.5 | option --lambda1: -0.5 is outside its range (at least 0, an exponent)'
    '| --resource-mean 11 | option --resource-mean: 11 is outside its range (1..10, where the initial resources are held)'
    '| --catastrophe 0,1 --g 0.5 --tribute 100 |'
    'catastrophe,g\n0.2,1\n1.5,2\n7,3\n| | warn.csv:3: catastrophe: 1.5 is outside its range (0..1, a probability)'
    'g\n1\n| --depreciation -0.5 | option --depreciation: -0.5 is outside its range (0..1, a share)'
)
for case in "${warn_cases[@]}"; do
    text="${case%%|*}"
    rest="${case#*|}"
    extra="${rest%%|*}"
    want="${rest#*|}"
    want="${want# }"
    design=()
    if [ -n "$text" ]; then
        # shellcheck disable=SC2059
        printf "$text" > warn.csv
        design=(--design warn.csv)
    fi
    # shellcheck disable=SC2086
    "$BATCH" "${design[@]}" --seeds 1 --turns 2 $extra --summary warn-sum.csv 2> warn.err
    code=$?
    check "[$extra $text] is played (exit $code)" test "$code" -eq 0 -a "$(wc -l < warn-sum.csv)" -ge 2
    if [ -n "$want" ]; then
        check "[$extra $text] warns once: '$want' ($(cat warn.err))" \
            test "$(grep -c '' warn.err)" -eq 1 -a "$(grep -cF "quorvath-batch: warning: $want" warn.err)" -eq 1
    else
        check "[$extra $text] says nothing ($(cat warn.err))" test ! -s warn.err
    fi
done

# ---- The plotter reads a design sweep, its runs grouped point by point.
if [ -n "$PLOT" ]; then
    "$PLOT" out.csv --out charts 2> plot.err
    check "quorvath-plot draws a design sweep" test $? -eq 0 -a -s charts/states.csv
fi

check_summary
