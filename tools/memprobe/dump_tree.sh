#!/bin/sh
# dump_tree.sh OUTDIR "T1 T2 ..." COMMAND...
# Runs COMMAND and, T seconds after its start, copies /proc/PID/{cmdline,smaps}
# of it and every descendant, and its parent's id, to OUTDIR/tT/PID/{cmdline,smaps,ppid}. Usable as a browser line of the
# shared measurement harness, so the copies are taken during its own runs:
#   measure.sh 'base=tools/memprobe/dump_tree.sh /tmp/d-base 60 env TOVRA_START={urls_comma} ... tovra'
out=$1
times=$2
shift 2
mkdir -p "$out"
"$@" &
child=$!
(
  last=0
  for t in $times; do
    sleep $((t - last))
    last=$t
    todo=$child
    all=""
    while [ -n "$todo" ]; do
      next=""
      for p in $todo; do
        all="$all $p"
        next="$next $(cat /proc/"$p"/task/*/children 2>/dev/null)"
      done
      todo=$(echo $next)
    done
    for p in $all; do
      d="$out/t$t/$p"
      mkdir -p "$d"
      tr '\0' ' ' <"/proc/$p/cmdline" >"$d/cmdline" 2>/dev/null
      cat "/proc/$p/smaps" >"$d/smaps" 2>/dev/null
      awk '/^PPid:/ {print $2}' "/proc/$p/status" >"$d/ppid" 2>/dev/null
    done
  done
) &
wait $child
