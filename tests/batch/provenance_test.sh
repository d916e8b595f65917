#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# The provenance file beside every sweep file (sweep.csv → sweep.json): what it holds, that the
# sweep files themselves are the bytes they always were, and the merge's file naming its shards.
# Usage: provenance_test.sh path/to/quorvath-batch
set -uo pipefail
# shellcheck source=../check.sh
source "$(dirname "${BASH_SOURCE[0]}")/../check.sh"
BATCH="$(realpath "$1")"
enter_work_dir

field() {  # field FILE KEY: the string of KEY in the JSON file, "<none>" when absent
    python3 -c 'import json, sys; print(json.load(open(sys.argv[1])).get(sys.argv[2], "<none>"))' "$1" "$2"
}
revision=$("$BATCH" --version | sed -n 's/^Source revision: //p')
version=$("$BATCH" --version | sed -n '1s/.*) //p')

# ---- A sweep with both files, one of them under a name the shell must quote.
SWEEP=(--seeds 1-3,7 --g 1,1.5 --turns 6 --jobs 2)
before=$(date -u +%s)
"$BATCH" "${SWEEP[@]}" --out sweep.csv --summary 'the summary.csv' 2> err.txt
check "the sweep ends with exit 0" test $? -eq 0
check "nothing on standard error" test ! -s err.txt
check "a provenance file beside each file, no temporary left" \
    test "$(ls | sort | tr '\n' ' ')" = "err.txt sweep.csv sweep.json the summary.csv the summary.json "
check "sweep.json names its table" test "$(field sweep.json table)" = sweep.csv
check "the summary's names its own" test "$(field 'the summary.json' table)" = "the summary.csv"
expected_command="quorvath-batch --seeds 1-3,7 --g 1,1.5 --turns 6 --jobs 2 --out sweep.csv --summary 'the summary.csv'"
check "the command line, quoted as a shell takes it back" test "$(field sweep.json command)" = "$expected_command"
check "the seeds, a run of them as a range" test "$(field sweep.json seeds)" = "1-3,7"
params=$(field sweep.json parameters)
check "every parameter's values" test "$params" = \
    "tribute=10 depreciation=0.9 catastrophe=0.4 lambda1=0.5 lambda2=0.5 g=1,1.5 resource_mean=7 resource_spread=2 altruism_mean=7 altruism_spread=2"
check "the turns" test "$(field sweep.json turns)" = 6
check "the version" test "$(field sweep.json software)" = "quorvath-batch $version"
check "the revision" test "$(field sweep.json revision)" = "$revision"
check "complete runs and runs planned" test "$(field sweep.json runs)/$(field sweep.json planned_runs)" = 8/8
check "no failed runs told" test "$(field sweep.json failed_runs)" = "<none>"
started=$(field sweep.json started)
ended=$(field sweep.json ended)
check "start and end in UTC" bash -c "[[ '$started' =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z$ && '$ended' =~ Z$ ]]"
check "the start no earlier than the sweep's" test "$(date -u -d "$started" +%s)" -ge "$before"
check "the end no earlier than the start" test "$(date -u -d "$ended" +%s)" -ge "$(date -u -d "$started" +%s)"
if grep -q '^model name' /proc/cpuinfo; then
    check "the host's CPU model" test "$(field sweep.json cpu)" = "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
fi

# ---- The sweep files are the bytes they were: the same sweep to standard output (which gets
# no provenance file) and its summary alone.
"$BATCH" "${SWEEP[@]}" --out - > stdout.csv 2> /dev/null
check "--out is the sweep written to standard output" cmp -s sweep.csv stdout.csv
check "standard output has no provenance file" test ! -e -.json
mkdir alone && "$BATCH" "${SWEEP[@]}" --summary alone/summary.csv 2> /dev/null
check "--summary is the summary written alone" cmp -s 'the summary.csv' alone/summary.csv

# ---- A name that is another file of the run is left alone, with a warning.
"$BATCH" "${SWEEP[@]}" --out taken.csv --summary taken.json 2> err.txt
check "the sweep still succeeds" test $? -eq 0
check "the summary is not overwritten" cmp -s taken.json alone/summary.csv
check "a warning names the file" grep -q "warning: no provenance file for 'taken.csv'" err.txt

# ---- Failed runs (depreciation 10 overflows): the file holds them, and says how many failed.
"$BATCH" --seeds 1-2 --depreciation 0.9,10 --turns 40 --out failing.csv 2> /dev/null
check "a sweep with failed runs exits 1" test $? -eq 1
check "its file still has its provenance" test "$(field failing.json runs)/$(field failing.json failed_runs)" = 4/2
for k in 0 1; do "$BATCH" --seeds 1-2 --depreciation 0.9,10 --turns 40 --shard $k/2 --out failing-$k.csv 2> /dev/null; done
"$BATCH" --seeds 1-2 --depreciation 0.9,10 --turns 40 --merge failing-0.csv failing-1.csv --out failing-merged.csv 2> /dev/null
check "the merge of its shards tells the failed runs of both" \
    test "$(field failing-merged.json runs)/$(field failing-merged.json failed_runs)" = 4/2

# ---- Shards and their merge: the merged file's provenance lists the shards.
for k in 0 1; do "$BATCH" "${SWEEP[@]}" --shard $k/2 --out shard-$k.csv 2> /dev/null; done
check "a shard's file names its shard" test "$(field shard-1.json shard)/$(field shard-1.json runs)" = 1/2/4
"$BATCH" "${SWEEP[@]}" --merge shard-1.csv shard-0.csv --out merged.csv 2> err.txt
check "the merge succeeds" test $? -eq 0
check "the merge is the single file" cmp -s merged.csv sweep.csv
check "the merged file's provenance lists its shards" test "$(field merged.json shards)" = "shard-1.csv shard-0.csv"
check "and the merge's command" bash -c "[[ '$(field merged.json command)' == *' --merge shard-1.csv shard-0.csv --out merged.csv' ]]"
check "and its runs" test "$(field merged.json runs)" = 8

# ---- The merged file tells the shards' threads, times and CPU, not the merge's own. Shards
# played with 1 and 3 threads, at times set apart in their files; then a shard whose file is of
# another sweep, or missing, leaves those untold rather than giving the merge's own.
PLAN=(--seeds 1-3,7 --g 1,1.5 --turns 6)
"$BATCH" "${PLAN[@]}" --shard 0/2 --jobs 1 --out part-0.csv 2> /dev/null
"$BATCH" "${PLAN[@]}" --shard 1/2 --jobs 3 --out part-1.csv 2> /dev/null
set_field() {  # set_field FILE KEY VALUE
    python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); d[sys.argv[2]] = sys.argv[3]
json.dump(d, open(sys.argv[1], "w"))' "$1" "$2" "$3"
}
set_field part-0.json started 2026-03-01T10:00:00Z
set_field part-0.json ended 2026-03-01T12:00:00Z
set_field part-1.json started 2026-03-01T11:00:00Z
set_field part-1.json ended 2026-03-01T11:30:00Z
set_field part-1.json cpu "Other CPU 9000"
"$BATCH" "${PLAN[@]}" --jobs 2 --merge part-0.csv part-1.csv --out joined.csv 2> /dev/null
check "the merge of shards of 1 and 3 threads tells 4" test "$(field joined.json threads)" = 4
check "from the first shard's start" test "$(field joined.json started)" = 2026-03-01T10:00:00Z
check "to the last shard's end" test "$(field joined.json ended)" = 2026-03-01T12:00:00Z
check "every shard's CPU, once each" test "$(field joined.json cpu)" = "$(field part-0.json cpu), Other CPU 9000"
check "and still its shards" test "$(field joined.json shards)" = "part-0.csv part-1.csv"
# A shard's file left from another sweep (other turns) tells nothing of this one.
set_field part-1.json turns 7
"$BATCH" "${PLAN[@]}" --merge part-0.csv part-1.csv --out other.csv 2> /dev/null
check "a shard's file of another sweep is not taken" test "$(field other.json threads)/$(field other.json cpu)" = "<none>/<none>"
rm part-1.json
"$BATCH" "${PLAN[@]}" --merge part-0.csv part-1.csv --out unknown.csv 2> /dev/null
check "a shard without a provenance file leaves the sweep's threads, times and CPU untold" \
    test "$(field unknown.json threads)/$(field unknown.json started)/$(field unknown.json cpu)" = "<none>/<none>/<none>"
check "its runs still told" test "$(field unknown.json runs)/$(field unknown.json shards)" = "8/part-0.csv part-1.csv"

# ---- A provenance file that cannot be written fails the sweep (exit 1), its sweep file kept.
mkdir ro && mkdir ro/sweep.json
"$BATCH" "${SWEEP[@]}" --out ro/sweep.csv 2> err.txt
check "exit 1 when the provenance file cannot be written" test $? -eq 1
check "the error names it" grep -q "cannot write 'ro/sweep.json'" err.txt
check "the sweep file is whole" cmp -s ro/sweep.csv sweep.csv

check_summary
