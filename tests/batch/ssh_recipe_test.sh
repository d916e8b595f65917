#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# Runs the README's GNU parallel recipe over real ssh: its own sshd on a loopback port with a
# throwaway host key and user key, and two logins to 127.0.0.1 and 127.0.0.2, each with its own
# working folder, as two hosts. The merged files must be those of the sweep run in one piece. Then
# one shard's job is killed midway: the merge refuses the cut file and the set without it, and
# playing that shard again with the recipe gives the same files.
# Usage: ssh_recipe_test.sh path/to/quorvath-batch path/to/README.md
set -uo pipefail
BATCH="$(realpath "$1")"
README="$(realpath "$2")"
# shellcheck source=../check.sh
source "$(dirname "${BASH_SOURCE[0]}")/../check.sh"
# shellcheck source=recipe_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/recipe_lib.sh"
[ "$(id -u)" -eq 0 ] || { echo "skipped: sshd needs root"; exit 77; }
require_tools /usr/sbin/sshd ssh ssh-keygen parallel rsync unshare

WORK="$(mktemp -d)"
SSHD_PID=""
stop() {
    cd /
    kill_working_in "$WORK"  # jobs a failure left on the hosts or here
    if [ -n "$SSHD_PID" ]; then
        kill "$SSHD_PID" 2> /dev/null
        wait "$SSHD_PID" 2> /dev/null
    fi
    rm -rf "$WORK"
}
trap stop EXIT
cd "$WORK" || exit 1
mkdir ssh node1 node2 local tmp
# This machine's side keeps its files here too: parallel its notes in ~/.parallel, its temporary files.
export HOME="$WORK/local" TMPDIR="$WORK/tmp"
PATH="$(dirname "$BATCH"):$PATH"
export PATH

# ---- The sshd: keys, a config that gives each login address its own working folder and HOME,
# started in a mount namespace of its own whose /run holds the privilege separation folder it
# needs, so that nothing is created outside this folder.
ssh-keygen -q -t ed25519 -N '' -C quorvath-test-host -f ssh/host_key
ssh-keygen -q -t ed25519 -N '' -C quorvath-test-user -f ssh/user_key
cp ssh/user_key.pub ssh/authorized_keys
start_sshd() {  # start_sshd PORT: true once it listens on both addresses
    local port="$1"
    {
        printf 'Port %s\nListenAddress 127.0.0.1\nListenAddress 127.0.0.2\n' "$port"
        printf 'HostKey %s\nAuthorizedKeysFile %s\nPidFile none\n' "$WORK/ssh/host_key" "$WORK/ssh/authorized_keys"
        printf 'StrictModes no\nPermitRootLogin prohibit-password\nPasswordAuthentication no\n'
        printf 'KbdInteractiveAuthentication no\nUsePAM no\nPrintMotd no\n'
        for n in 1 2; do
            printf 'Match LocalAddress 127.0.0.%s\n' "$n"
            printf '  ForceCommand cd %s && export HOME=%s TMPDIR=%s PATH=%s && eval "$SSH_ORIGINAL_COMMAND"\n' \
                "$WORK/node$n" "$WORK/node$n" "$WORK/node$n" "$PATH"
        done
    } > ssh/sshd_config
    {
        printf 'Host node1\n  HostName 127.0.0.1\nHost node2\n  HostName 127.0.0.2\nHost *\n  Port %s\n' "$port"
        printf '  User root\n  IdentityFile %s\n  IdentitiesOnly yes\n' "$WORK/ssh/user_key"
        printf '  UserKnownHostsFile %s\n  GlobalKnownHostsFile /dev/null\n' "$WORK/ssh/known_hosts"
        printf '  StrictHostKeyChecking yes\n  BatchMode yes\n  ConnectTimeout 10\n'
    } > ssh/config
    for a in 127.0.0.1 127.0.0.2; do echo "[$a]:$port $(cat ssh/host_key.pub)"; done > ssh/known_hosts
    : > sshd.log
    # It gets SIGTERM should this test be killed before its trap can stop it.
    setpriv --pdeathsig TERM unshare --mount sh -c 'mount -t tmpfs -o mode=755 quorvath-test-run /run && mkdir -m 755 /run/sshd && exec "$@"' \
        sh /usr/sbin/sshd -D -e -f "$WORK/ssh/sshd_config" 2>> sshd.log &
    SSHD_PID=$!
    for _ in $(seq 100); do
        [ "$(grep -c '^Server listening on 127.0.0.[12] port' sshd.log)" -eq 2 ] && return 0
        kill -0 "$SSHD_PID" 2> /dev/null || break
        sleep 0.1
    done
    kill "$SSHD_PID" 2> /dev/null
    wait "$SSHD_PID" 2> /dev/null
    SSHD_PID=""
    return 1
}
for port in $(shuf -i 20000-60000 -n 10); do start_sshd "$port" && break; done
if [ -z "$SSHD_PID" ]; then
    cat sshd.log
    echo "sshd did not start"
    exit 1
fi
export PARALLEL_SSH="ssh -F $WORK/ssh/config"
check "node1 logs in to its own folder" test "$(ssh -F ssh/config node1 pwd)" = "$WORK/node1"
check "node2 logs in to its own folder" test "$(ssh -F ssh/config node2 pwd)" = "$WORK/node2"

# ---- The recipe as written, for a sweep of four shards of 20 runs on the two hosts.
readme_block "$README" '^parallel ' | grep -v -E '^(SWEEP|HOSTS|SHARDS)=' > recipe.sh
check "the README has the parallel recipe" grep -q '^parallel ' recipe.sh
grep -v '^TODO=' recipe.sh > again.sh  # the same lines for the shards named in TODO
export SWEEP='--seeds 1-40 --g 1,2 --turns 300 --jobs 1' HOSTS=node1,node2 SHARDS=4
mkdir here
cd here || exit 1
setpriv --pdeathsig TERM timeout 120 bash -x ../recipe.sh > ../recipe.log 2>&1
check "the recipe exits with 0" test $? -eq 0
# shellcheck disable=SC2086
quorvath-batch $SWEEP --out ../single.csv --summary ../single-summary.csv
check "the merged file is the single-machine file" cmp ../single.csv sweep.csv
check "the merged summary is the single-machine summary" cmp ../single-summary.csv summary.csv
check "both hosts played shards" grep -q 'Accepted publickey.* port' ../sshd.log
check "the hosts' folders hold no shard file" test -z "$(find ../node1 ../node2 -name '*.csv')"

# ---- Shard 1 killed midway: its job is found by its working folder on its host, and killed once
# its file has rows.
rm shard-1.csv summary-1.csv sweep.csv summary.csv
kill_shard() {  # kill_shard K PID: kills shard K's job once it has written rows; false if PID ended first
    local pid dir
    for _ in $(seq 3000); do
        for pid in $(pgrep -f -- "^quorvath-batch .*--shard $1/"); do
            dir="$(readlink "/proc/$pid/cwd")"
            case "$dir" in "$WORK"/node[12]) ;; *) continue ;; esac
            [ -s "$dir/shard-$1.csv" ] && kill -KILL "$pid" && return 0
        done
        kill -0 "$2" 2> /dev/null || return 1
        sleep 0.02
    done
    return 1
}
TODO=1 setpriv --pdeathsig TERM timeout 60 bash -x ../again.sh > ../killed.log 2>&1 &
RECIPE_PID=$!
kill_shard 1 "$RECIPE_PID"
check "shard 1's job is killed while it plays" test $? -eq 0
wait "$RECIPE_PID"
check "the recipe with a killed shard fails" test $? -ne 0
check "the merge after the kill writes no file" test ! -e sweep.csv
# Killed within a row, the file is cut and the merge names it; killed between runs (a sweep flushes
# after every run), the file is whole and the merge names the runs of shard 1 that are missing
# (all of them when it was killed before its first run ended).
check "the merge names the cut file of shard 1, or its missing runs" \
    grep -qE "quorvath-batch: shard-1.csv|the runs of --shard 1/4" ../killed.log
rm -f shard-1.csv
# shellcheck disable=SC2086
quorvath-batch $SWEEP --merge shard-*.csv --out sweep.csv 2> ../without.log
check "the merge without shard 1 is refused" test $? -eq 1
check "the merge without shard 1 names its runs" grep -q 'the runs of --shard 1/4)' ../without.log
check "the merge without shard 1 writes no file" test ! -e sweep.csv

# ---- Shard 1 played again with the recipe: the same files.
TODO=1 setpriv --pdeathsig TERM timeout 60 bash -x ../again.sh > ../again.log 2>&1
check "playing shard 1 again exits with 0" test $? -eq 0
check "the merged file is again the single-machine file" cmp ../single.csv sweep.csv
check "the merged summary is again the single-machine summary" cmp ../single-summary.csv summary.csv
check "the hosts' folders hold no shard file at the end" test -z "$(find ../node1 ../node2 -name '*.csv')"

if [ "$failed" -ne 0 ]; then
    for log in ../recipe.log ../killed.log ../without.log ../again.log ../sshd.log; do
        echo "---- $log"
        tail -n 30 "$log"
    done
fi
check_summary
