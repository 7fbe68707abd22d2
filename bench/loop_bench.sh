#!/usr/bin/env bash
# Interpreter speed in CPU time (user + sys of each process, read with the
# shell's `times`), medians of RUNS rounds; every round runs each engine once,
# in turn, so a busy moment of the machine falls on all of them alike.
#  1. The counting loop: 1,000,000 passes of
#       repete i 1000000 / soma $n 1 / se i > 0 soma $m 1 / fim repete
#     against dash, bash, tclsh, lua5.4 and python3 running the same loop at
#     their top level (global variables, as Rotela's are), and tclsh with the
#     loop inside a proc (local variables, which Tcl compiles to slots: the
#     form a Tcl programmer would time).  Lines/s counts the
#     Rotela lines executed: 3 per pass (soma, se, fim repete) x passes, and
#     the same count is used for every engine.
#  2. Cost per line with bodies of 1, 20 and 100 lines (Rotela alone).
#  3. Labels: 1,000,000 `chama` to a label at line 7 and to one at line 2000
#     in scripts of the same length (a million, so that the calls and not the
#     start of the process make most of the time).
# Usage: bench/loop_bench.sh path/to/rotela   (RUNS=n rounds, default 5;
#        PASSES=n for the counting loop, default 1000000)
set -euo pipefail
rotela=${1:?usage: loop_bench.sh path/to/rotela}
runs=${RUNS:-5}
passes=${PASSES:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OUVINO_CONSOLE=headless
# Debian's python3, not a version manager's shim (a shell script) before it.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3

cpu_seconds() {  # command... -> user + sys CPU seconds of the command
  local t
  t=$( ( "$@" > /dev/null < /dev/null; times ) | tail -n 1)
  # "0m0.284s 0m0.004s"
  awk '{ split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%.3f\n", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' <<< "$t"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# ---- 1. The counting loop --------------------------------------------------

write_counting_loops() {  # passes, end line of the Rotela script
  local n=$1 last=$2
  printf 'repete i %d\nsoma $n 1\nse i > 0 soma $m 1\nfim repete\n%s\n' "$n" "$last" > "$work/count.cmd"
  local sh='i=1; n=0; m=0
while [ $i -le '$n' ]; do n=$((n+1)); [ $i -gt 0 ] && m=$((m+1)); i=$((i+1)); done
echo $n $m'
  echo "$sh" > "$work/count.sh"
  local tcl
  tcl=$(printf 'set n 0; set m 0\nfor {set i 1} {$i <= %d} {incr i} { incr n; if {$i > 0} { incr m } }\nputs "$n $m"' "$n")
  echo "$tcl" > "$work/count.tcl"
  printf 'proc count {} {\n%s\n}\ncount\n' "$tcl" > "$work/count_proc.tcl"
  printf 'n = 0; m = 0\nfor i = 1, %d do n = n + 1; if i > 0 then m = m + 1 end end\nprint(n .. " " .. m)\n' "$n" > "$work/count.lua"
  printf 'n = 0\nm = 0\nfor i in range(1, %d + 1):\n    n += 1\n    if i > 0:\n        m += 1\nprint(n, m)\n' "$n" > "$work/count.py"
}

engines=(rotela dash bash tclsh tclsh-proc lua5.4 python3)
run_engine() {  # engine -> runs the counting loop with it
  case $1 in
    rotela) "$rotela" "$work/count.cmd" ;;
    dash | bash) "$1" "$work/count.sh" ;;
    tclsh) tclsh "$work/count.tcl" ;;
    tclsh-proc) tclsh "$work/count_proc.tcl" ;;
    lua5.4) lua5.4 "$work/count.lua" ;;
    python3) "$python" "$work/count.py" ;;
  esac
}

present=()
for e in "${engines[@]}"; do
  if [ "$e" = rotela ] || [ "$e" = python3 ] || command -v "${e%-proc}" > /dev/null; then present+=("$e"); else echo "($e not installed: skipped)"; fi
done

# Every engine must count the same before it is timed.
write_counting_loops 1000 'escreve $n " " $m'
for e in "${present[@]}"; do
  got=$(run_engine "$e" < /dev/null | tr -d "\r" | head -n 1) || true
  [ "$got" = "1000 1000" ] || { echo "$e counted \"$got\", not \"1000 1000\"" >&2; exit 1; }
done

write_counting_loops "$passes" 'termina mudo'
lines=$((3 * passes))
for ((r = 0; r < runs; r++)); do
  for e in "${present[@]}"; do cpu_seconds run_engine "$e" >> "$work/t.$e"; done
done
echo "Counting loop, $passes passes, $lines lines; CPU seconds, median of $runs alternated runs"
printf '%-10s %8s %14s %10s\n' engine cpu_s lines/s vs_rotela
t_rotela=$(median < "$work/t.rotela")
for e in "${present[@]}"; do
  t=$(median < "$work/t.$e")
  printf '%-10s %8.3f %14.0f %9.2fx\n' "$e" "$t" "$(echo "$lines / $t" | bc -l)" "$(echo "$t / $t_rotela" | bc -l)"
done

# ---- 2. Cost per line by body length ----------------------------------------

body_line() {  # Rotela body line j
  if (( $1 % 2 == 0 )); then echo "soma \$n 1"; else echo "se i > 0 soma \$m 1"; fi
}

declare -A count_for=([1]=1000000 [20]=100000 [100]=20000)
for k in 1 20 100; do
  { echo "repete i ${count_for[$k]}"; for ((j = 0; j < k; j++)); do body_line $j; done
    echo "fim repete"; echo "termina mudo"; } > "$work/body$k.cmd"
done
for ((r = 0; r < runs; r++)); do
  for k in 1 20 100; do cpu_seconds "$rotela" "$work/body$k.cmd" >> "$work/b.$k"; done
done
echo
echo "Rotela by body length (lines = (body + fim repete) x passes); median of $runs alternated runs"
printf '%-6s %10s %8s %14s %10s\n' body lines cpu_s lines/s ns/line
for k in 1 20 100; do
  t=$(median < "$work/b.$k")
  n=$(( (k + 1) * count_for[$k] ))
  printf '%-6s %10d %8.3f %14.0f %10.1f\n' "$k" "$n" "$t" "$(echo "$n / $t" | bc -l)" "$(echo "$t / $n * 1000000000" | bc -l)"
done

# ---- 3. Calls to a near and a far label --------------------------------------

write_call_script() {  # file, filler lines before the label, filler lines after
  { printf 'repete i 1000000\nchama @alvo\nfim repete\ntermina mudo\n'
    for ((j = 0; j < $2; j++)); do echo "* antes"; done
    printf '@alvo\nretorna\n'
    for ((j = 0; j < $3; j++)); do echo "* depois"; done; } > "$1"
}
write_call_script "$work/near.cmd" 2 1993   # label at line 7
write_call_script "$work/far.cmd" 1995 0    # label at line 2000
for ((r = 0; r < runs; r++)); do
  for f in near far; do cpu_seconds "$rotela" "$work/$f.cmd" >> "$work/c.$f"; done
done
t_near=$(median < "$work/c.near")
t_far=$(median < "$work/c.far")
echo
echo "1,000,000 chama in a 2001-line script; median of $runs alternated runs"
printf 'label at line 7: %.3f s   at line 2000: %.3f s   ratio %.2fx\n' "$t_near" "$t_far" "$(echo "$t_far / $t_near" | bc -l)"
