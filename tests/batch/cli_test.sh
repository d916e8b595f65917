#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# The command line of quorvath-batch: bad input, determinism, floating-point errors, sweeps over
# several threads, failed runs and the progress bar. Usage: cli_test.sh path/to/quorvath-batch
set -uo pipefail
# shellcheck source=../check.sh
source "$(dirname "${BASH_SOURCE[0]}")/../check.sh"
BATCH="$(realpath "$1")"
enter_work_dir

# ---- Bad input: exit code 2, one line on standard error naming what is wrong, nothing on standard
# output, no file created and an existing file left as it was. Each row: the arguments (shell words)
# | a fragment of the message.
bad_cases=(
    "--bogus 1 --stats keep.csv | unknown option '--bogus'"
    "--turns ten --stats keep.csv | option --turns: 'ten' is not a whole number"
    "--turns -1 --stats keep.csv | cannot be negative"
    "--seed 4294967296 --stats keep.csv | 0..4294967295"
    "--seed -5 --stats keep.csv | 0..4294967295"
    "--g zero --stats keep.csv | 'zero' is not a number"
    "--stats keep.csv --trace no-such-dir/trace.csv | cannot create the trace file"
    "--stats new.csv --trace no-such-dir/trace.csv | cannot create the trace file"
    "--seeds 5-1 --out keep.csv | empty range '5-1'"
    "--g 1:3:0 --out keep.csv | the step is 0"
    "--g 3:1:0.5 --out keep.csv | the step goes away from the end"
    "--shard 3/3 --out keep.csv | shard 3 is outside 0..2"
    "--shard -1/3 --out keep.csv | shard -1 is outside 0..2"
    "--seeds 1-3 --out new.csv --summary no-such-dir/summary.csv | cannot create the summary file"
    "--seeds 1-3 --stats keep.csv | --stats and --trace write one run"
    # Ranges whose count overflows 64 bits, or does not fit, are refused, never played as the default.
    "--g 8:-922337203685477580e1:-1 --seed 1 --stats keep.csv | more than 10000000 values"
    "--g -0.922337203685477580:7e-19:1e-19 --seed 1 --stats keep.csv | more than 10000000 values"
    "--g -922337203685477580e1:7:1 --seed 1 --turns 1 --out keep.csv | more than 10000000 values"
    "--g -922337203685477580e1:7:1,5 --out keep.csv | more than 10000000 values"
    "--tribute -922337203685477580e1:7:1 --out keep.csv | option --tribute: range"
    "--resource-mean -2147483648:2147483647:1 --out keep.csv | more than 10000000 values"
    # Sweeps that cannot be numbered are refused before any list is expanded.
    "--tribute 0:9999999:1 --depreciation 0:9999999:1 --catastrophe 0:9999999:1 --lambda1 0:9999999:1 --lambda2 0:9999999:1 --g 0:9999999:1 --out keep.csv | more than 2^62 runs"
    # A single-valued option given twice, an empty path, a signed zero where no sign is taken.
    "--seed 1 --seed 2 --stats keep.csv | option --seed is given twice"
    "--seeds 1-3 --out keep.csv --out other.csv | option --out is given twice"
    "--stats '' | option --stats: the file name is empty"
    "--stats keep.csv --trace '' | option --trace: the file name is empty"
    "--seeds 1-2 --out '' | option --out: the file name is empty"
    "--seeds 1-2 --out keep.csv --summary '' | option --summary: the file name is empty"
    "--seed -0 --stats keep.csv | '-0' is not a whole number"
    "--seeds -0,1 --out keep.csv | '-0' is not a whole number"
    "--shard -0/1 --out keep.csv | '-0' is not a whole number without a sign"
    "--turns -0 --stats keep.csv | '-0' is not a whole number without a sign"
    # Messages that say what is wrong.
    "--g 1e-999 --stats keep.csv | '1e-999' is too close to zero for a double"
    "--g 1:1e999:1 --stats keep.csv | '1e999' in range '1:1e999:1' is too large for a double"
    "--turns 99999999999999999999 --stats keep.csv | is more than 2147483647 turns"
    "--turns 2147483648 --stats keep.csv | is more than 2147483647 turns"
    # Two outputs that are one file, whatever their names; standard output when it is closed.
    "--seeds 1-2 --out keep.csv --summary ./keep.csv | the output file 'keep.csv' and the summary file './keep.csv' are the same file"
    "--seeds 1-2 --out new.csv --summary ./new.csv | are the same file"
    "--stats keep.csv --trace ../\$(basename \"\$PWD\")/keep.csv | are the same file"
    "--seeds 1-2 --out - --summary /dev/stdout | the output file (standard output) and the summary file '/dev/stdout' are the same file"
    "--seeds 1-2 --out - --summary new.csv >&- | the output file (standard output) cannot be written: standard output is closed"
    "--stats - >&- | standard output is closed"
    # Command lines as people type them: an option where a value is due is a missing value, and
    # --merge, like every option, is taken once.
    "--seed --help --stats keep.csv | option --seed needs a value"
    "--seeds=1-3 --out=keep.csv --merge a.csv --merge b.csv | option --merge is given twice"
    "--g=1 --g=2 --stats keep.csv | option --g is given twice"
    "--seeds 1-3 --from 3 --out keep.csv | option --from: run 3 is not in the sweep, which has 3 runs"
    "--seeds 1-3 --verify-seed 5 --out keep.csv | --verify-seed chooses the runs of --verify: give both"
)
for row in "${bad_cases[@]}"; do
    args="${row% | *}"
    fragment="${row##* | }"
    rm -rf ./*
    printf 'earlier results\n' > keep.csv
    eval "\"\$BATCH\" $args" > stdout.txt 2> stderr.txt
    code=$?
    check "[$args] exits with 2 (got $code)" test "$code" -eq 2
    check "[$args] writes one line on stderr" test "$(wc -l < stderr.txt)" -eq 1
    check "[$args] names the tool" grep -q "^quorvath-batch: " stderr.txt
    check "[$args] says \"$fragment\" (got: $(cat stderr.txt))" grep -qF -- "$fragment" stderr.txt
    check "[$args] writes nothing on stdout" test ! -s stdout.txt
    check "[$args] keeps keep.csv" test "$(cat keep.csv)" = "earlier results"
    check "[$args] creates no file" test "$(ls | sort | tr '\n' ' ')" = "keep.csv stderr.txt stdout.txt "
done
rm -rf ./*

# Errors of the command line point to --help; errors of files do not.
hint_cases=(
    "--bogus 1|yes"
    "--turns=ten|yes"
    "--seeds 1-2 --merge x.csv --out m.csv --shard 0/2|yes"
    "--stats no-such-dir/run.csv|no"
)
for row in "${hint_cases[@]}"; do
    IFS='|' read -r args hint <<< "$row"
    # shellcheck disable=SC2086
    "$BATCH" $args > /dev/null 2> stderr.txt
    if [ "$hint" = yes ]; then
        check "[$args] ends with the pointer to --help" grep -qx "quorvath-batch: .*\. Try 'quorvath-batch --help'\." stderr.txt
    else
        check "[$args] has no pointer to --help" bash -c "! grep -q 'Try ' stderr.txt"
    fi
done
rm -rf ./*

# ---- /dev/null may take both outputs; the rest of a stopped sweep (--from) is refused a file
# that holds rows, which it would empty, and leaves it as it was. Each row: options | exit code.
printf 'kept rows\n' > kept-rows.csv
for row in "--seeds 1-3 --turns 2 --out /dev/null --summary /dev/null|0" \
    "--seed 1 --turns 2 --stats /dev/null --trace /dev/null|0" \
    "--seeds 1-3 --turns 2 --from 1 --out kept-rows.csv|2" \
    "--seeds 1-3 --turns 2 --from 1 --out rest.csv --summary kept-rows.csv|2" \
    "--seeds 1-3 --turns 2 --from 1 --out rest.csv|0"; do
    IFS='|' read -r options want <<< "$row"
    # shellcheck disable=SC2086
    "$BATCH" $options 2> stderr.txt
    code=$?
    check "[$options] exit $want (got $code: $(cat stderr.txt))" test "$code" -eq "$want"
    check "[$options] the kept rows are kept" test "$(cat kept-rows.csv)" = "kept rows"
done
check "--from 1: the rest is runs 1 and 2" test "$(cut -d, -f1 rest.csv | sort -u | tr '\n' ' ')" = "1 2 run "

# ---- --help and --version fail when their text cannot be written, as the core utilities' do.
for option in --help --version; do
    "$BATCH" "$option" > /dev/full 2> stderr.txt
    code=$?
    check "$option >/dev/full: exit 1 (got $code)" test "$code" -eq 1
    check "$option >/dev/full: says why" \
        grep -qx 'quorvath-batch: cannot write to standard output: No space left on device' stderr.txt
done

# ---- An output that cannot be written for want of permission or room is a failure while working
# (exit 1, as the merge and quorvath-plot give), a name that cannot be is bad input (exit 2).
mkdir read-only
if mount -t tmpfs -o ro,size=1m quorvath-test read-only 2> /dev/null; then
    for options in "--seeds 1-2 --turns 1 --out read-only/o.csv" "--seed 1 --turns 1 --stats read-only/s.csv"; do
        # shellcheck disable=SC2086
        "$BATCH" $options 2> stderr.txt
        code=$?
        check "[$options] exit 1 (got $code)" test "$code" -eq 1
        check "[$options] says why" grep -q "Read-only file system" stderr.txt
    done
    umount read-only
else
    echo "SKIPPED: a read-only file system (no mount here)"
fi
"$BATCH" --seeds 1-2 --turns 1 --out no-such-folder/o.csv 2> stderr.txt
check "an output in a missing folder: exit 2" test $? -eq 2
rmdir read-only

# ---- --name=value and start:end give the files of --name value and start:end:step.
"$BATCH" --seeds=1:4 --g=1:2 --turns=6 --out=typed.csv --summary=typed-sum.csv
"$BATCH" --seeds 1-4 --g 1:2:1 --turns 6 --out spaced.csv --summary spaced-sum.csv
check "--name=value and start:end: the same rows" cmp -s typed.csv spaced.csv
check "--name=value and start:end: the same summary" cmp -s typed-sum.csv spaced-sum.csv
check "--name=value and start:end: 8 runs" test "$(wc -l < typed-sum.csv)" -eq 9

# ---- A single run: the same seed and parameters give the same files, byte for byte.
"$BATCH" --seed 7 --turns 60 --g 1.5 --stats a.csv --trace a-trace.csv
"$BATCH" --seed 7 --turns 60 --g 1.5 --stats b.csv --trace b-trace.csv
check "single run: same statistics file" cmp -s a.csv b.csv
check "single run: same trace" cmp -s a-trace.csv b-trace.csv
check "single run: header and 60 lines" test "$(wc -l < a.csv)" -eq 61
check "single run: trace of turns 0..60" test "$(wc -l < a-trace.csv)" -eq $((1 + 61 * 37))
"$BATCH" --seed 8 --turns 60 --g 1.5 --stats c.csv
check "single run: another seed, another file" bash -c '! cmp -s a.csv c.csv'
"$BATCH" --seed 7 --turns 60 --g 1.5 > d.csv
check "single run: --stats - is standard output" cmp -s a.csv d.csv

# ---- A floating-point error: reported with its turn, exit code 1, completed turns kept.
"$BATCH" --seed 1 --turns 10 --g 0 --stats g0.csv 2> g0.err
check "--g 0 exits with 1" test $? -eq 1
check "--g 0 reports division by zero at turn 1" grep -q 'turn 1 (seed 1): Floating point division by zero' g0.err
check "--g 0 keeps only the header" test "$(wc -l < g0.csv)" -eq 1
"$BATCH" --seed 3 --turns 200 --depreciation 10 --stats dep.csv --trace dep-trace.csv 2> dep.err
check "overflowing reserves exit with 1" test $? -eq 1
turn=$(sed -n 's/.*turn \([0-9]*\) (seed 3): Floating point overflow/\1/p' dep.err)
check "the overflow is reported with its turn" test -n "$turn"
if [ -n "$turn" ]; then
    check "the statistics of turns 1..$((turn - 1)) are kept" test "$(wc -l < dep.csv)" -eq "$turn"
    check "the last kept line is turn $((turn - 1))" test "$(tail -n 1 dep.csv | cut -d';' -f1)" = "$((turn - 1))"
    check "the trace keeps turns 0..$((turn - 1))" test "$(wc -l < dep-trace.csv)" -eq $((1 + turn * 37))
fi

# ---- A sweep: the same files whatever --jobs is; quiet on stderr when it is not a terminal.
SWEEP="--seeds 1-6 --g 1,2 --turns 30"
for jobs in 1 2 5; do
    # shellcheck disable=SC2086
    "$BATCH" $SWEEP --jobs $jobs --out out-$jobs.csv --summary sum-$jobs.csv 2> err-$jobs.txt
    check "sweep with $jobs jobs exits with 0" test $? -eq 0
    check "sweep with $jobs jobs is quiet on stderr" test ! -s err-$jobs.txt
done
check "sweep: 12 runs of 30 turns and a header" test "$(wc -l < out-1.csv)" -eq $((1 + 12 * 30))
check "sweep: one summary row per run" test "$(wc -l < sum-1.csv)" -eq 13
for jobs in 2 5; do
    check "sweep: --jobs $jobs writes the rows of --jobs 1" cmp -s out-1.csv out-$jobs.csv
    check "sweep: --jobs $jobs writes the summary of --jobs 1" cmp -s sum-1.csv sum-$jobs.csv
done
# shellcheck disable=SC2086
"$BATCH" $SWEEP --jobs 2 > out-stdout.csv
check "sweep: --out defaults to standard output" cmp -s out-1.csv out-stdout.csv

# On a terminal the bar shows the runs done; the file is the same.
# shellcheck disable=SC2086
script -qec "'$BATCH' $SWEEP --jobs 2 --out out-tty.csv" /dev/null < /dev/null > tty.txt
check "sweep: the progress bar is drawn on a terminal" grep -q '12/12 runs' tty.txt
check "sweep: the progress bar gives the rate" grep -q 'runs/s' tty.txt
check "sweep: the progress bar stays out of the file" cmp -s out-1.csv out-tty.csv

# ---- --version: GNU style (the version after the last space of the first line), then the revision.
"$BATCH" --version > version.txt 2> version.err
check "--version exits with 0 and writes only to standard output" test $? -eq 0 -a ! -s version.err
check "--version names the program and the version" grep -qx 'quorvath-batch (Quorvath) [0-9][0-9.]*' <(head -n 1 version.txt)
check "--version names the source revision" grep -qx 'Source revision: [^ ]\+' <(sed -n 2p version.txt)
version="$(head -n 1 version.txt | awk '{print $NF}')"
revision="$(sed -n 2p version.txt | cut -d' ' -f3-)"

# ---- Failed runs are reported, keep their rows, and the sweep goes on; the exit code says so.
"$BATCH" --seeds 1-3 --depreciation 0.9,10 --turns 60 --jobs 2 --out fail.csv --summary fail-sum.csv 2> fail.err
check "a sweep with failed runs exits with 1" test $? -eq 1
check "three failed runs are reported" test "$(grep -c 'failed at turn' fail.err)" -eq 3
check "a failed run is reported with its seed and parameters" \
    grep -q 'run 3 failed at turn [0-9]*: Floating point overflow (replay with quorvath-batch [^:]*: quorvath-batch --seed 1 --turns 60 .*--depreciation 10 ' fail.err
check "the replay names the version and revision of --version" \
    grep -qF "(replay with quorvath-batch $version, revision $revision: quorvath-batch --seed" fail.err
check "the count of failed runs closes the report" test "$(tail -n 1 fail.err)" = "quorvath-batch: 3 of 6 runs failed"
check "the runs after a failed one are all there" test "$(grep -c '^5,3,' fail-sum.csv)" -eq 1
for run in 3 4 5; do
    turns=$(grep "^$run," fail-sum.csv | cut -d, -f13)
    check "failed run $run keeps its $turns rows" test "$(grep -c "^$run," fail.csv)" -eq "$turns"
done


# ---- Faults while writing: the sweep stops at the first failed write, names the file and the
# cause, and exits with 1.
start=$SECONDS
"$BATCH" --seeds 1-2000 --turns 300 --jobs 2 --out /dev/full 2> full.err
code=$?
check "a full disk exits with 1 (got $code)" test "$code" -eq 1
check "a full disk is named with its cause" \
    grep -qx "quorvath-batch: cannot write the output file '/dev/full': No space left on device" full.err
"$BATCH" --seed 1 --turns 2000 --stats run.csv --trace /dev/full 2> full-single.err
check "a single run on a full disk exits with 1" test $? -eq 1
check "a single run names the trace file" grep -q "cannot write the trace file '/dev/full': No space left" full-single.err
# The reader that went away is a failed write like any other, whether the shell left SIGPIPE
# ignored or not.
for pipe_signal in "trap '' PIPE" "trap - PIPE"; do
    bash -c "$pipe_signal"'; exec "$0" --seeds 1-2000 --turns 300 --jobs 2 --out - 2> pipe.err' "$BATCH" |
        head -n 2 > head.txt
    code=${PIPESTATUS[0]}
    check "[$pipe_signal] a closed pipe exits with 1 (got $code)" test "$code" -eq 1
    check "[$pipe_signal] a closed pipe is named with its cause ($(cat pipe.err))" \
        grep -qx "quorvath-batch: cannot write the output file (standard output): Broken pipe" pipe.err
    check "[$pipe_signal] the reader got the header and the first row" test "$(wc -l < head.txt)" -eq 2
done
# Both sweeps would take minutes if they played on.
check "both sweeps stopped at once ($((SECONDS - start)) s)" test $((SECONDS - start)) -lt 30

# ---- A disk that fills up or a file-size limit (ulimit -f, which a scheduler may pass on) ends a
# sweep as a signal does: the files cut back to the last run written in full, the cause and the
# run to play the rest from on standard error, exit 1 (a limit is EFBIG, not a SIGXFSZ that kills
# the tool). A single run's files end on whole rows. Each row: how the room runs out | the cause.
# A tmpfs of 160 kB is mounted in a mount namespace of the test's own where it can be.
limited() {  # limited HOW COMMAND...: runs COMMAND in limited/disk with little room, its files copied to limited
    rm -rf limited && mkdir -p limited/disk
    if [ "$1" = ulimit ]; then
        (cd limited/disk && ulimit -f 120 && "${@:2}"; code=$?; cp -- * .. 2> /dev/null; exit $code)
    else
        unshare --mount true 2> /dev/null || return 77  # no mount namespace for this user
        (cd limited && unshare --mount bash -c 'mount -t tmpfs -o size=160k tmpfs disk 2> /dev/null || exit 77
            cd disk && "$@"; code=$?; cp -- * ..; exit $code' limited-disk "${@:2}") 2> /dev/null
    fi
}
for k in 0 1; do "$BATCH" --seeds 1-20 --turns 100 --shard "$k/2" --out "room$k.csv"; done
for row in "ulimit|File too large" "tmpfs|No space left on device"; do
    IFS='|' read -r how cause <<< "$row"
    limited "$how" bash -c '"$0" --seeds 1-100 --turns 100 --out o.csv --summary s.csv 2> ../err.txt' "$BATCH"
    code=$?
    [ "$code" -eq 77 ] && { echo "SKIPPED: no tmpfs can be mounted here"; continue; }
    check "[$how] a sweep that runs out of room exits with 1 (got $code)" test "$code" -eq 1
    complete=$(sed -n 's/.*; \([0-9]*\) of 100 runs are complete.*/\1/p' limited/err.txt)
    check "[$how] names the cause and the runs kept ($(cat limited/err.txt))" \
        grep -qF "quorvath-batch: cannot write the output file 'o.csv': $cause; $complete of 100 runs" limited/err.txt
    check "[$how] says how to play the rest" grep -qF -- "--from $complete and other output files" limited/err.txt
    "$BATCH" --seeds 1-"${complete:-0}" --turns 100 --out kept.csv --summary kept-sum.csv 2> /dev/null
    check "[$how] the rows are those of the $complete complete runs" cmp -s limited/o.csv kept.csv
    check "[$how] the summary is that of the $complete complete runs" cmp -s limited/s.csv kept-sum.csv
    limited "$how" bash -c '"$0" --seed 1 --turns 2000 --stats st.csv --trace tr.csv 2> ../err.txt' "$BATCH"
    code=$?
    check "[$how] a single run that runs out of room exits with 1 (got $code)" test "$code" -eq 1
    # The trace fills the room first, but its rows go out on a thread of their own, so the
    # statistics file's write may be the first to fail.
    check "[$how] a single run names the cause ($(cat limited/err.txt))" grep -qxE \
        "quorvath-batch: cannot write the (trace file 'tr|statistics file 'st)\.csv': $cause; the files end on whole rows" \
        limited/err.txt
    # (Rows still in a buffer when the disk is full are lost: a file may be empty.)
    for f in tr st; do
        check "[$how] the file $f.csv ends on a whole row" test "$(tail -c 1 limited/$f.csv | od -An -c | tr -d ' ')" = '\n' \
            -o ! -s limited/$f.csv
    done
    limited "$how" bash -c '"$0" --seeds 1-20 --turns 100 --merge ../../room0.csv ../../room1.csv --out m.csv \
        2> ../err.txt' "$BATCH"
    code=$?
    check "[$how] a merge that runs out of room exits with 1 (got $code)" test "$code" -eq 1
    check "[$how] a merge names the cause ($(cat limited/err.txt))" grep -qxF \
        "quorvath-batch: cannot write the merged file: $cause; nothing merged, 'm.csv' not written" limited/err.txt
    check "[$how] a merge leaves nothing" test -z "$(ls -A limited/disk)"
done

# ---- Memory that runs out (ulimit -v) ends the tool with exit 1 and "out of memory", never an
# abort, and leaves no output behind (the sweep's plan is made before its files are opened). The
# sanitizers reserve more address space than any such limit allows. Each row: the limit in kB |
# the options.
if [ -z "${QUORVATH_SANITIZED:-}" ]; then
    oom_cases=(
        "100000|--seeds 1-10000000 --turns 1 --jobs 2 --summary oom.csv"
        "100000|--seeds 1-10000000 --turns 1 --jobs 2 --out oom.csv --summary oom-sum.csv"
        "60000|--seeds 1:10000000 --tribute 1,2 --out oom.csv"
    )
    for row in "${oom_cases[@]}"; do
        IFS='|' read -r limit options <<< "$row"
        rm -f oom.csv oom-sum.csv
        # shellcheck disable=SC2086
        (ulimit -v "$limit" && exec "$BATCH" $options 2> oom.err)
        code=$?
        check "[$options] out of memory: exit 1 (got $code)" test "$code" -eq 1
        check "[$options] says so ($(head -c 300 oom.err))" grep -qx "quorvath-batch: out of memory" oom.err
        check "[$options] leaves no file" test ! -e oom.csv -a ! -e oom-sum.csv
    done
fi

# ---- SIGINT and SIGTERM stop a sweep between turns: both files end on the last run written in
# full (the rows of a run under way are taken back), standard error says how many runs are complete
# and how to play the rest, and the exit code is 128 + the signal's number. The signal is sent once
# run 1 has rows in the file, so run 0 is complete and run 1 under way; the sweep of 1000 runs of
# 3000 turns would take minutes. The runs kept are those of a sweep of as many seeds. (A job started
# with '&' by a script has SIGINT ignored, and the tool leaves it so; env gives it the default.)
for row in "INT|130" "TERM|143"; do
    IFS='|' read -r sig want <<< "$row"
    rm -f stop.csv stop-sum.csv
    env --default-signal=INT "$BATCH" --seeds 1-1000 --turns 3000 --jobs 2 --out stop.csv --summary stop-sum.csv 2> stop.err &
    sweep=$!
    for _ in $(seq 1200); do grep -q '^1,' stop.csv 2> /dev/null && break; sleep 0.05; done
    kill -s "$sig" "$sweep"
    wait "$sweep"
    code=$?
    check "[SIG$sig] exits with $want (got $code)" test "$code" -eq "$want"
    complete=$(sed -n 's/^quorvath-batch: stopped by SIG'"$sig"': \([0-9]*\) of 1000 runs are complete.*/\1/p' stop.err)
    check "[SIG$sig] says how many runs are complete ($(cat stop.err))" test -n "$complete"
    [ -n "$complete" ] || continue
    check "[SIG$sig] says how to play the rest" grep -q -- "--from $complete and other output files play the rest" stop.err
    check "[SIG$sig] keeps the runs before the one under way" test "$complete" -ge 1
    "$BATCH" --seeds 1-"$complete" --turns 3000 --jobs 2 --out kept.csv --summary kept-sum.csv
    check "[SIG$sig] the rows are those of the $complete complete runs" cmp -s stop.csv kept.csv
    check "[SIG$sig] the summary is that of the $complete complete runs" cmp -s stop-sum.csv kept-sum.csv
done

# A single run stops the same way: its files end on the last turn played, as a run of that many
# turns writes them.
env --default-signal=INT "$BATCH" --seed 1 --turns 100000000 --stats one.csv --trace one-trace.csv 2> one.err &
run=$!
for _ in $(seq 1200); do [ "$(cat one.csv 2> /dev/null | wc -l)" -ge 3 ] && break; sleep 0.05; done
kill -s INT "$run"
wait "$run"
code=$?
check "[single run] SIGINT exits with 130 (got $code)" test "$code" -eq 130
check "[single run] says where the files end ($(cat one.err))" \
    grep -qx 'quorvath-batch: stopped by SIGINT: the files end on the last turn played' one.err
turns=$(($(wc -l < one.csv) - 1))
"$BATCH" --seed 1 --turns "$turns" --stats one-kept.csv --trace one-kept-trace.csv
check "[single run] the statistics are those of $turns turns" cmp -s one.csv one-kept.csv
check "[single run] the trace is that of $turns turns" cmp -s one-trace.csv one-kept-trace.csv

# ---- A second sweep writing the same file is refused while the first goes on untouched.
"$BATCH" --seeds 1-100000 --turns 300 --jobs 1 --out locked.csv 2> /dev/null &
first=$!
trap 'kill "$first" 2> /dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 100); do [ -s locked.csv ] && break; sleep 0.1; done
size=$(stat -c %s locked.csv)
"$BATCH" --seeds 1-3 --turns 5 --out locked.csv 2> second.err
code=$?
check "the second writer exits with 2 (got $code)" test "$code" -eq 2
check "the second writer says why" \
    grep -qx "quorvath-batch: the output file 'locked.csv' is being written by another process" second.err
check "the second writer leaves the first one's rows" test "$(stat -c %s locked.csv)" -ge "$size"
check "the first writer goes on" kill -0 "$first"
kill "$first"
wait "$first" 2> /dev/null
# A name given to another file between the open and the lock (here while strace holds the lock's
# call back): the sweep refuses, and the file now under the name keeps its bytes. (The leak
# checker of a sanitizer build cannot run under strace and would end the tool with its own code.)
printf 'kept\n' > other.csv
rm -f raced.csv
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -f -qq -o /dev/null -e trace=flock -e inject=flock:delay_enter=1000000 \
    "$BATCH" --seeds 1-3 --turns 5 --out raced.csv 2> raced.err &
tracer=$!
for _ in $(seq 100); do [ -e raced.csv ] && break; sleep 0.05; done
mv other.csv raced.csv
wait "$tracer"
code=$?
check "[name replaced before the lock] exit 2 (got $code)" test "$code" -eq 2
check "[name replaced before the lock] says so ($(cat raced.err))" \
    grep -qx "quorvath-batch: the output file 'raced.csv' was replaced by another file while it was opened" raced.err
check "[name replaced before the lock] the other file is kept" test "$(cat raced.csv)" = kept
# Only files are locked: two sweeps may both write to /dev/null.
"$BATCH" --seeds 1-100000 --turns 300 --jobs 1 --out /dev/null 2> /dev/null &
first=$!
sleep 0.3
"$BATCH" --seeds 1-3 --turns 5 --out /dev/null 2> null.err
code=$?
check "a second sweep into /dev/null runs (got $code: $(cat null.err))" test "$code" -eq 0
kill "$first"
wait "$first" 2> /dev/null

# ---- A sweep of more than a million runs gives its size and estimated time before it starts.
"$BATCH" --seeds 1-2000000 --turns 300 --out /dev/null 2> big.err &
big=$!
trap 'kill "$big" 2> /dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 100); do [ -s big.err ] && break; sleep 0.1; done
kill "$big"
wait "$big" 2> /dev/null
check "a sweep of 2000000 runs gives its size and time (got: $(cat big.err))" \
    grep -qE '^quorvath-batch: 2000000 runs of 300 turns, about [0-9.]+ (s|min|h|days|years) on [0-9]+ threads$' big.err

# ---- Memory does not grow with the turns: a run that waits for the earlier ones sets its rows
# aside. The peak resident size of a long sweep (its maximum RSS, counted by the kernel to its
# end, however short the run) is compared with that of a short one; keeping every row of the
# waiting runs would add about 165 bytes a turn (3 runs × 20000 turns: 10 MB).
peak_kb() {  # peak_kb ARGS...: the largest resident size quorvath-batch reached, in kB
    /usr/bin/time -f %M -o peak.txt "$BATCH" "$@" && cat peak.txt
}
if [ -z "${QUORVATH_SANITIZED:-}" ]; then
    short=$(peak_kb --seeds 1-4 --turns 300 --jobs 4 --out /dev/null)
    long=$(peak_kb --seeds 1-4 --turns 20000 --jobs 4 --out /dev/null)
    check "the peak sizes are read (${short} kB, ${long} kB)" test "$short" -gt 0 -a "$long" -gt 0
    check "a long sweep peaks within 3 MB of a short one (${short} kB, ${long} kB)" test $((long - short)) -lt 3072
fi

check_summary
