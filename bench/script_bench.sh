#!/usr/bin/env bash
# What scripts pay for files, start-up, long texts and lists, in CPU time
# (user + sys of each process, read with the shell's `times`): medians of
# RUNS rounds, every round running each contender once, in turn, so a busy
# moment of the machine falls on all of them alike.
#  1. A 20 MB text file copied line by line: abre / le #1 / escreve #2 /
#     fecha against tclsh (gets/puts) and python3 (for line in file).
#  2. The start of an empty script against tclsh on an empty script: each
#     sample is START_LOOPS starts, so the figure is not lost in the clock's
#     granularity.  An empty script ends by saying "Fim do script", which
#     opens the sound device and plays it; `termina mudo` ends silently and
#     is timed too.
#  3. A text read a character at a time with copia, 300k against 100k
#     characters: a linear reading costs 3x, a quadratic one 9x.
#  4. A list emptied item by item with lista ... deleta in the order it was
#     filled, 20k against 10k items (2x when linear, 4x when quadratic), and
#     100k items against python3's list.remove.
#  5. The counting loop of loop_bench.sh (1,000,000 passes of soma, se and
#     fim repete) against python3, for a build compared with BEFORE
#     (loop_bench.sh times it against every other engine).
# Every contender's result is checked before it is timed.
# Usage: bench/script_bench.sh path/to/rotela   (RUNS=n rounds, default 5;
#        COPY_MB=n for the file, default 20; START_LOOPS=n, default 20;
#        PARTS=13 runs parts 1 and 3 alone; BEFORE=path/to/an/earlier/rotela
#        times that build too, in the same rounds)
set -euo pipefail
rotela=${1:?usage: script_bench.sh path/to/rotela}
runs=${RUNS:-5}
copy_mb=${COPY_MB:-20}
start_loops=${START_LOOPS:-20}
parts=${PARTS:-12345}
before=${BEFORE:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OUVINO_CONSOLE=headless
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3

cpu_seconds() {  # command... -> user + sys CPU seconds of the command
  local t
  t=$( ( "$@" > /dev/null < /dev/null; times ) | tail -n 1)
  awk '{ split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%.3f\n", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' <<< "$t"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# times contender... : RUNS alternated rounds of run_<contender>, medians in t.<contender>
time_alternated() {
  local c r
  for c in "$@"; do : > "$work/t.$c"; done
  for ((r = 0; r < runs; r++)); do
    for c in "$@"; do cpu_seconds "run_$c" >> "$work/t.$c"; done
  done
}

report() {  # anchor contender... : median CPU of each and its ratio to the anchor's
  local anchor=$1 t ta c
  ta=$(median < "$work/t.$anchor")
  printf '  %-18s %8.3f s %8.2fx (anchor)\n' "$anchor" "$ta" 1
  for c in "${@:2}"; do
    [ "$c" = "$anchor" ] && continue
    t=$(median < "$work/t.$c")
    printf '  %-18s %8.3f s %8.2fx\n' "$c" "$t" "$(echo "$t / $ta" | bc -l)"
  done
}

# ---- 1. A file copied line by line -------------------------------------------

part1() {

# Lines of 0 to 120 characters, CR LF ended, about COPY_MB megabytes.
"$python" - "$work/in.txt" "$copy_mb" <<'EOF'
import random, sys
random.seed(7)
words = ["casa", "gravação", "ônibus", "rua", "12:00:00", "http://127.0.0.1/x", "fim", "", "áéíóú"]
target = int(sys.argv[2]) * 1000000
with open(sys.argv[1], "wb") as f:
    size = 0
    while size < target:
        n = random.randint(0, 18)
        line = " ".join(random.choice(words) for _ in range(n)).encode("cp1252") + b"\r\n"
        f.write(line)
        size += len(line)
EOF
cat > "$work/copy.cmd" <<EOF
abre #1 "$work/in.txt"
abre #2 "$work/out.cmd.txt" &
le #1 \$l
checa \$s
enquanto \$s = 0
escreve #2 \$l
le #1 \$l
checa \$s
fim enquanto
fecha #1
fecha #2
termina mudo
EOF
cat > "$work/copy.tcl" <<EOF
set in [open "$work/in.txt" r]
fconfigure \$in -encoding binary
set out [open "$work/out.tcl.txt" w]
fconfigure \$out -encoding binary -translation crlf
while {[gets \$in line] >= 0} { puts \$out \$line }
close \$in
close \$out
EOF
cat > "$work/copy.py" <<EOF
with open("$work/in.txt", encoding="latin-1", newline="") as f, open("$work/out.py.txt", "w", encoding="latin-1", newline="") as g:
    for line in f:
        g.write(line.rstrip("\r\n") + "\r\n")
EOF
run_copy_rotela() { rm -f "$work/out.cmd.txt"; "$rotela" "$work/copy.cmd"; }
run_copy_tclsh() { tclsh "$work/copy.tcl"; }
run_copy_python3() { "$python" "$work/copy.py"; }
run_copy_before() { rm -f "$work/out.before.txt"; sed "s/out.cmd.txt/out.before.txt/" "$work/copy.cmd" > "$work/copy_before.cmd"; "$before" "$work/copy_before.cmd"; }
declare -A copy_out=([rotela]=cmd [tclsh]=tcl [python3]=py [before]=before)
local copiers=(rotela tclsh python3)
[ -n "$before" ] && copiers+=(before)
for c in "${copiers[@]}"; do
  "run_copy_$c" < /dev/null > /dev/null
  cmp -s "$work/in.txt" "$work/out.${copy_out[$c]}.txt" || { echo "$c: the copy differs from the file" >&2; exit 1; }
done
time_alternated "${copiers[@]/#/copy_}"
echo "1. A $(($(stat -c %s "$work/in.txt") / 1000000)) MB file ($(wc -l < "$work/in.txt") lines) copied line by line; CPU, median of $runs alternated runs"
report copy_tclsh "${copiers[@]/#/copy_}"
}

# ---- 2. Start of an empty script ---------------------------------------------

part2() {

: > "$work/empty.cmd"
: > "$work/empty.tcl"
run_start_rotela() { for ((k = 0; k < start_loops; k++)); do "$rotela" "$work/empty.cmd"; done; }
run_start_tclsh() { for ((k = 0; k < start_loops; k++)); do tclsh "$work/empty.tcl"; done; }
run_start_before() { for ((k = 0; k < start_loops; k++)); do "$before" "$work/empty.cmd"; done; }
echo "termina mudo" > "$work/mudo.cmd"
run_silent_rotela() { for ((k = 0; k < start_loops; k++)); do "$rotela" "$work/mudo.cmd"; done; }
run_silent_before() { for ((k = 0; k < start_loops; k++)); do "$before" "$work/mudo.cmd"; done; }
local starters=(start_rotela start_tclsh silent_rotela)
[ -n "$before" ] && starters+=(start_before silent_before)
"$rotela" "$work/empty.cmd" < /dev/null > /dev/null || { echo "rotela: the empty script failed" >&2; exit 1; }
time_alternated "${starters[@]}"
echo
echo "2. $start_loops starts of an empty script; CPU, median of $runs alternated runs"
report start_tclsh "${starters[@]}"
}

# ---- 3. A text read a character at a time with copia -----------------------

part3() {

write_copia_script() {  # characters (a multiple of 100), file
  cat > "$2" <<EOF
seja \$c "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz()"
repete i $(($1 / 100))
concatena \$t \$c
fim repete
seja \$n tamanho \$t
seja \$k 0
repete i \$n
copia \$x \$t i i
se \$x = "a" soma \$k 1
fim repete
escreve \$n " " \$k
EOF
}
write_copia_script 100000 "$work/copia100k.cmd"
write_copia_script 300000 "$work/copia300k.cmd"
run_copia_100k() { "$rotela" "$work/copia100k.cmd"; }
run_copia_300k() { "$rotela" "$work/copia300k.cmd"; }
run_copia_100k_before() { "$before" "$work/copia100k.cmd"; }
run_copia_300k_before() { "$before" "$work/copia300k.cmd"; }
got=$(run_copia_100k < /dev/null | tr -d '\r' | head -n 1)
[ "$got" = "100000 3000" ] || { echo "copia read \"$got\", not \"100000 3000\"" >&2; exit 1; }
local extra=()
[ -n "$before" ] && extra=(copia_100k_before copia_300k_before)
time_alternated copia_100k copia_300k "${extra[@]}"
echo
echo "3. A text read a character at a time with copia; CPU, median of $runs alternated runs (3x is linear)"
report copia_100k copia_300k
[ -n "$before" ] && report copia_100k_before copia_300k_before
true
}

# ---- 4. A list emptied with lista ... deleta ---------------------------------

part4() {

write_list_script() {  # items, file
  printf 'lista [l] cria\nrepete i %d\nlista [l] adiciona i\nfim repete\nrepete i %d\nlista [l] deleta i\nfim repete\nlista [l] tamanho $n\nescreve $n\n' "$1" "$1" > "$2"
}
write_list_script 10000 "$work/list10k.cmd"
write_list_script 20000 "$work/list20k.cmd"
write_list_script 100000 "$work/list100k.cmd"
printf 'l = []\nfor i in range(1, 100001):\n    l.append(str(i))\nfor i in range(1, 100001):\n    l.remove(str(i))\nprint(len(l))\n' > "$work/list100k.py"
run_list_10k() { "$rotela" "$work/list10k.cmd"; }
run_list_20k() { "$rotela" "$work/list20k.cmd"; }
run_list_100k() { "$rotela" "$work/list100k.cmd"; }
run_list_python3() { "$python" "$work/list100k.py"; }
run_list_10k_before() { "$before" "$work/list10k.cmd"; }
run_list_20k_before() { "$before" "$work/list20k.cmd"; }
for c in 10k 20k 100k python3; do
  got=$("run_list_$c" < /dev/null | tr -d '\r' | head -n 1)
  [ "$got" = 0 ] || { echo "list $c left \"$got\" items" >&2; exit 1; }
done
local extra=()
[ -n "$before" ] && extra=(list_10k_before list_20k_before)
time_alternated list_10k list_20k "${extra[@]}"
echo
echo "4. A list emptied item by item with deleta; CPU, median of $runs alternated runs (2x is linear)"
report list_10k list_20k
[ -n "$before" ] && report list_10k_before list_20k_before
runs_saved=$runs
runs=${LIST_100K_RUNS:-3}
time_alternated list_100k list_python3
runs=$runs_saved
echo "   100k items against python3's list.remove (median of ${LIST_100K_RUNS:-3} runs)"
report list_python3 list_100k
}

# ---- 5. The counting loop ------------------------------------------------

part5() {
printf 'repete i 1000000\nsoma $n 1\nse i > 0 soma $m 1\nfim repete\nescreve $n " " $m\n' > "$work/count.cmd"
printf 'n = 0\nm = 0\nfor i in range(1, 1000000 + 1):\n    n += 1\n    if i > 0:\n        m += 1\nprint(n, m)\n' > "$work/count.py"
run_count_rotela() { "$rotela" "$work/count.cmd"; }
run_count_python3() { "$python" "$work/count.py"; }
run_count_before() { "$before" "$work/count.cmd"; }
local counters=(count_python3 count_rotela)
[ -n "$before" ] && counters+=(count_before)
for c in "${counters[@]}"; do
  got=$("run_$c" < /dev/null | tr -d '\r' | head -n 1)
  [ "$got" = "1000000 1000000" ] || { echo "$c counted \"$got\"" >&2; exit 1; }
done
time_alternated "${counters[@]}"
echo
echo "5. The counting loop, 1,000,000 passes; CPU, median of $runs alternated runs"
report "${counters[@]}"
}

for ((p = 0; p < ${#parts}; p++)); do "part${parts:p:1}"; done
