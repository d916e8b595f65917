#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# quorvath-batch --save-world, --load-world and --ok: a run saved at a random turn and continued by
# another process writes, joined to the first part, the very statistics file and trace of the run
# that never stopped, over random worlds, parameters and presses of "Ок"; interventions in sweeps;
# bad worlds and options refused. Usage: world_file_test.sh path/to/quorvath-batch
set -uo pipefail
# shellcheck source=../check.sh
source "$(dirname "${BASH_SOURCE[0]}")/../check.sh"
BATCH="$(realpath "$1")"
enter_work_dir

# ---- Continuation over random worlds: N turns, save, load in a new process, M more.
RANDOM=20261217
pick() {  # pick USUAL LOW HIGH: the usual value one time in three, else a decimal in LOW..HIGH
    if [ $((RANDOM % 3)) -eq 0 ]; then echo "$1"; else awk -v r=$RANDOM -v lo="$2" -v hi="$3" \
        'BEGIN { printf "%.6g\n", lo + (hi - lo) * r / 32767 }'; fi
}
compared=0
mismatch=""
for k in $(seq 1 200); do
    seed=$((RANDOM * 32768 + RANDOM))
    n=$((RANDOM % 40))
    m=$((1 + RANDOM % 40))
    params=(--tribute "$(pick 10 0 100)" --depreciation "$(pick 0.9 0 1)" --catastrophe "$(pick 0.4 0 1)"
            --lambda1 "$(pick 0.5 0.1 1)" --lambda2 "$(pick 0.5 0.1 1)" --g "$(pick 2 0.5 10)"
            --resource-mean $((1 + RANDOM % 10)) --altruism-mean $((1 + RANDOM % 10)))
    oks=()
    # Presses before, at and after the save; one at turn 0 now and then.
    for t in 0 $((RANDOM % (n + 1))) $((n + RANDOM % (m + 1))); do
        [ $((RANDOM % 2)) -eq 0 ] && oks+=(--ok "$t:seed=$RANDOM,tribute=$(pick 10 0 50),g=$(pick 2 1 5)")
    done
    # The presses are given in turn order; those after the save go to the continuation.
    first=() rest=()
    for ((i = 0; i < ${#oks[@]}; i += 2)); do
        t="${oks[i + 1]%%:*}"
        if [ "$t" -le "$n" ]; then first+=(--ok "${oks[i + 1]}"); else rest+=(--ok "${oks[i + 1]}"); fi
    done
    sorted=($(for ((i = 0; i < ${#oks[@]}; i += 2)); do echo "${oks[i + 1]}"; done | sort -t: -k1,1n -s))
    all=()
    for o in "${sorted[@]}"; do all+=(--ok "$o"); done
    "$BATCH" --seed "$seed" --turns $((n + m)) "${params[@]}" "${all[@]}" --stats whole.csv --trace whole.tr 2>/dev/null ||
        continue  # a world whose parameters void a turn
    "$BATCH" --seed "$seed" --turns "$n" "${params[@]}" "${first[@]}" --stats a.csv --trace a.tr --save-world w.qworld &&
        "$BATCH" --load-world w.qworld --turns "$m" "${rest[@]}" --stats b.csv --trace b.tr || {
        mismatch="$mismatch $k(failed)"
        continue
    }
    if ! cmp -s whole.csv <(cat a.csv <(tail -n +2 b.csv)) || ! cmp -s whole.tr <(cat a.tr <(tail -n +2 b.tr)); then
        mismatch="$mismatch $k(seed $seed, $n+$m)"
        cp w.qworld "mismatch-$k.qworld"
    fi
    compared=$((compared + 1))
done
check "continued runs equal the runs that never stopped (differ:${mismatch:- none})" test -z "$mismatch"
check "most random worlds were compared ($compared)" test "$compared" -ge 150

# ---- Checkpoints: --save-every saves every K turns while the run goes on, and at its end.
"$BATCH" --seed 3 --turns 25 --save-every 10 --save-world cp.qworld --stats /dev/null
check "the end of the run is saved" grep -qx 'turn = 25' cp.qworld
"$BATCH" --seed 3 --turns 20 --save-world twenty.qworld --stats /dev/null
check "a saved world continues for 0 turns" "$BATCH" --load-world twenty.qworld --turns 0 --stats /dev/null

# ---- A sweep from a saved world: every run reseeded at the loaded turn.
"$BATCH" --load-world twenty.qworld --seeds 7,8 --turns 5 --out from.csv
check "a sweep from a saved world plays turns 21..25" \
    test "$(cut -d, -f13 from.csv | tail -n +2 | sort -un | tr '\n' ' ')" = "21 22 23 24 25 "
"$BATCH" --load-world twenty.qworld --seeds 8 --turns 5 --out eight.csv
check "each run of it is the run of its seed alone" \
    cmp -s <(grep '^1,8,' from.csv | cut -d, -f2-) <(tail -n +2 eight.csv | cut -d, -f2-)

# ---- Interventions: --ok in a sweep, its seed derived from the run's seed plus the turn.
"$BATCH" --seeds 11,12 --turns 12 --ok 6:tribute=30 --out ok.csv
"$BATCH" --seeds 12 --turns 12 --ok 6:seed=18,tribute=30 --out ok12.csv
check "--ok without a seed draws the run's seed plus the turn" \
    cmp -s <(grep '^1,12,' ok.csv | cut -d, -f2-) <(tail -n +2 ok12.csv | cut -d, -f2-)
"$BATCH" --seeds 12 --turns 12 --out plain12.csv
differ() { ! cmp -s "$1" "$2"; }
check "the intervention changes the run" differ <(tail -n +2 plain12.csv) <(tail -n +2 ok12.csv)
check "turns before the intervention are those of the plain run" \
    cmp -s <(head -n 7 plain12.csv) <(head -n 7 ok12.csv)

# ---- Refused: each exits 2, names the fault, and writes nothing.
printf 'format = 1\n' > nosum.qworld
sed 's/^cell\.4\.marker = .*/cell.4.marker = 12/' twenty.qworld > edited.qworld
refused() {  # refused "WHAT" "PART OF THE MESSAGE" ARGS...
    local what="$1" part="$2"
    shift 2
    rm -f out.csv
    "$BATCH" "$@" 2> err.txt >/dev/null
    local code=$?
    check "$what: exit 2 (got $code)" test "$code" -eq 2
    check "$what: says '$part'" grep -qF -- "$part" err.txt
}
refused "a missing world file" "cannot open the world file 'none.qworld'" --load-world none.qworld
refused "a world file without its checksum" "nosum.qworld: the checksum is missing" --load-world nosum.qworld
refused "an edited world file" "edited.qworld, line" --load-world edited.qworld
refused "parameters with a loaded world" "change them with --ok" --load-world twenty.qworld --g 3
refused "an --ok before the loaded turn" "comes before the loaded world's turn 20" --load-world twenty.qworld --ok 5:g=3
refused "an --ok after the last turn" "comes after the run's last turn, 10" --turns 10 --ok 11:g=3
refused "--ok out of turn order" "give the presses in turn order" --ok 5:g=3 --ok 4:g=2
refused "--ok with an unknown name" "names 'colour'" --ok 5:colour=3
refused "--ok with a word for a number" "'lots', which is not a number" --ok 5:tribute=lots
refused "--save-world in a sweep" "a sweep plays many" --seeds 1-2 --save-world s.qworld
refused "--save-every alone" "give that too" --save-every 5
check "nothing was written by the refused runs" test ! -e s.qworld

check_summary
