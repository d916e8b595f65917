#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# Runs the README's Slurm job-array recipe on a one-node Slurm cluster started here: a generated
# slurm.conf for this machine with 2 CPUs, a throwaway munge key, munged, slurmctld and slurmd on
# loopback ports, all in a temporary folder and stopped by their process ids at the end. The merged
# files must be those of the sweep run in one piece. Then one array task is cancelled midway: its
# state and exit code show it, the merge refuses the set, and submitting that task again with the
# recipe gives the same files. Usage: slurm_recipe_test.sh path/to/quorvath-batch path/to/README.md
set -uo pipefail
BATCH="$(realpath "$1")"
README="$(realpath "$2")"
# shellcheck source=../check.sh
source "$(dirname "${BASH_SOURCE[0]}")/../check.sh"
# shellcheck source=recipe_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/recipe_lib.sh"
[ "$(id -u)" -eq 0 ] || { echo "skipped: this Slurm runs as root"; exit 77; }
require_tools munged slurmctld slurmd sbatch squeue scontrol scancel sinfo

WORK="$(mktemp -d)"
export SLURM_CONF="$WORK/slurm.conf"
# slurmd, slurmctld, munged: stopped in this order; each also gets SIGTERM should this test be
# killed before its trap can stop them.
DAEMONS=()
started=""
stop() {
    cd /
    if [ -n "$started" ]; then
        scancel --full --quiet --user=root 2> /dev/null
        for _ in $(seq 50); do [ -z "$(squeue -h 2> /dev/null)" ] && break; sleep 0.1; done
    fi
    for pid in "${DAEMONS[@]}"; do
        kill "$pid" 2> /dev/null
        wait "$pid" 2> /dev/null
    done
    kill_working_in "$WORK"  # job steps a failure left (slurmstepd and its tasks work here)
    rm -rf "$WORK"
}
trap stop EXIT
cd "$WORK" || exit 1
mkdir munge state spool here
PATH="$(dirname "$BATCH"):$PATH"
export PATH

# ---- munge with a key of its own on a socket of its own.
chmod 700 munge
head -c 1024 /dev/urandom > munge/munge.key
chmod 400 munge/munge.key
setpriv --pdeathsig TERM munged --foreground --force --socket="$WORK/munge/socket" --key-file="$WORK/munge/munge.key" \
    --pid-file="$WORK/munge/munged.pid" --log-file="$WORK/munge/munged.log" --seed-file="$WORK/munge/seed" \
    2> munged.log &
DAEMONS=($!)
for _ in $(seq 50); do [ -S munge/socket ] && break; sleep 0.1; done

# ---- slurmctld and slurmd for the node "localhost" at 127.0.0.1, on two free ports.
start_slurm() {  # start_slurm PORT: true once the node is idle
    local port="$1"
    cat > slurm.conf << EOF
ClusterName=quorvath-test
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$WORK/munge/socket
CredType=cred/munge
StateSaveLocation=$WORK/state
SlurmdSpoolDir=$WORK/spool
SlurmctldPidFile=$WORK/slurmctld.pid
SlurmdPidFile=$WORK/slurmd.pid
SlurmctldLogFile=$WORK/slurmctld.log
SlurmdLogFile=$WORK/slurmd.log
SlurmdParameters=config_overrides
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
MailProg=/bin/true
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
NodeName=localhost NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
    setpriv --pdeathsig TERM slurmctld -D -i -f "$SLURM_CONF" > slurmctld.out 2>&1 &
    CTLD=$!
    setpriv --pdeathsig TERM slurmd -D -N localhost -f "$SLURM_CONF" > slurmd.out 2>&1 &
    SLURMD=$!
    for _ in $(seq 100); do
        [ "$(sinfo -h -o %T 2> /dev/null)" = idle ] && return 0
        kill -0 "$CTLD" 2> /dev/null && kill -0 "$SLURMD" 2> /dev/null || break
        sleep 0.1
    done
    kill "$SLURMD" "$CTLD" 2> /dev/null
    wait "$SLURMD" "$CTLD" 2> /dev/null
    return 1
}
for port in $(shuf -i 20000-60000 -n 10); do
    if start_slurm "$port"; then
        DAEMONS=("$SLURMD" "$CTLD" "${DAEMONS[@]}")
        started=yes
        break
    fi
done
if [ -z "$started" ]; then
    tail -n 20 munged.log slurmctld.out slurmd.out slurmctld.log slurmd.log 2> /dev/null
    echo "Slurm did not start"
    exit 1
fi

# ---- The recipe as written, for a sweep of four shards.
readme_block "$README" '^sbatch ' | grep -v -E '^(SWEEP|SHARDS)=' > recipe.sh
check "the README has the Slurm recipe" grep -q '^sbatch ' recipe.sh
grep -v '^TODO=' recipe.sh > again.sh  # the same lines for the array tasks named in TODO
export SWEEP='--seeds 1-40 --g 1,2 --turns 300 --jobs 1' SHARDS=4
cd here || exit 1
setpriv --pdeathsig TERM timeout 180 bash -x ../recipe.sh > ../recipe.log 2>&1
check "the recipe exits with 0" test $? -eq 0
# shellcheck disable=SC2086
quorvath-batch $SWEEP --out ../single.csv --summary ../single-summary.csv
check "the merged file is the single-machine file" cmp ../single.csv sweep.csv
check "the merged summary is the single-machine summary" cmp ../single-summary.csv summary.csv
check "every array task wrote its log" test "$(ls shard-*.log | wc -l)" -eq 4

# ---- Task 1 cancelled midway, once its file has rows. A task of a fast build may end before the
# cancel reaches it (its state then COMPLETED): the task is then submitted again, a few times.
rm shard-1.csv summary-1.csv sweep.csv summary.csv
for attempt in 1 2 3 4 5; do
    TODO=1 setpriv --pdeathsig TERM timeout 120 bash -x ../again.sh > ../cancelled.log 2>&1 &
    RECIPE=$!
    job=""
    for _ in $(seq 3000); do
        job=$(squeue -h -t RUNNING -o %A 2> /dev/null | head -n 1)
        [ -n "$job" ] && [ -s shard-1.csv ] && scancel "$job" && break
        job=""
        sleep 0.01
    done
    wait "$RECIPE"
    recipe_status=$?
    [ -n "$job" ] && scontrol show job "$job" 2> /dev/null | grep -q 'JobState=COMPLETED' || break
    echo "attempt $attempt: task 1 ended before the cancel reached it; submitted again"
    rm -f shard-1.csv summary-1.csv sweep.csv summary.csv
done
check "task 1 is cancelled while it plays" test -n "$job"
check "the recipe with a cancelled task fails" test "$recipe_status" -ne 0
check "the task's log says it was cancelled" grep -q 'CANCELLED' shard-1.log
scontrol show job "$job" > ../job.txt 2>&1
check "the task's state is CANCELLED" grep -q 'JobState=CANCELLED' ../job.txt
check "the task's exit code is not 0" grep -Eq 'ExitCode=([1-9][0-9]*:[0-9]+|0:[1-9][0-9]*)' ../job.txt
check "the merge after the cancel writes no file" test ! -e sweep.csv
# scancel's SIGTERM stops the task after its last whole run, and the merge names the runs it did
# not play (one run of shard 1 alone, when only its last was left); a task killed before it could
# stop leaves a cut file, which the merge names.
one_left=$(sed -n 's/^quorvath-batch: run \([0-9]*\) is in none of the files$/\1/p' ../cancelled.log)
check "the merge names shard 1's cut file or the runs it did not play" \
    eval 'grep -Eq "quorvath-batch: (shard-1.csv|runs in none of the files: .*the runs of --shard 1/4)" ../cancelled.log ||
          { [ -n "$one_left" ] && [ $((one_left % 4)) -eq 1 ]; }'
rm -f shard-1.csv
# shellcheck disable=SC2086
quorvath-batch $SWEEP --merge shard-*.csv --out sweep.csv 2> ../without.log
check "the merge without shard 1 is refused" test $? -eq 1
check "the merge without shard 1 names its runs" grep -q 'the runs of --shard 1/4)' ../without.log

# ---- Task 1 submitted again with the recipe: the same files.
TODO=1 setpriv --pdeathsig TERM timeout 120 bash -x ../again.sh > ../again.log 2>&1
check "submitting task 1 again exits with 0" test $? -eq 0
check "the merged file is again the single-machine file" cmp ../single.csv sweep.csv
check "the merged summary is again the single-machine summary" cmp ../single-summary.csv summary.csv

if [ "$failed" -ne 0 ]; then
    for log in ../recipe.log ../cancelled.log ../job.txt ../without.log ../again.log ../slurmctld.log ../slurmd.log; do
        echo "---- $log"
        tail -n 30 "$log"
    done
fi
check_summary
