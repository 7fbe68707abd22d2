#!/usr/bin/env bash
# The installed tree: cmake --install into a scratch prefix, then rotela run
# from another folder with none of the build's settings.  It must find its
# libraries through its run path, the data root and the Portuguese engine's
# voice through the installed registry, and taskkill among its companions,
# with nothing of the source or build folders named anywhere; and it must
# keep working once the whole prefix is moved elsewhere.
# Usage: installed.sh <source folder> <build folder>
set -uo pipefail
source=$(cd "${1:?usage: installed.sh <source> <build>}" && pwd)
build=$(cd "${2:?usage: installed.sh <source> <build>}" && pwd)
work=$(mktemp -d /tmp/fitagrav-installed.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$work/prefix" --strip > "$work/install.log" || { cat "$work/install.log"; exit 1; }
named=$(grep -rlF "$source" "$work/prefix")
[ -z "$named" ] && named=$(grep -rlF "$build" "$work/prefix")
[ -z "$named" ] || fail "installed files name the source or build folder: $named"
for program in fitagrav rotela; do
  runpath=$(readelf -d "$work/prefix/bin/$program" | grep -E 'R(UN)?PATH')
  [[ "$runpath" == *"[\$ORIGIN/../lib/fitagrav]"* ]] || fail "$program: run path is \"$runpath\""
done

# The script speaks through the engine (its voice is found through the
# registry of the data root) and runs taskkill, which exists nowhere else.
mkdir -p "$work/config/Ouvino" "$work/elsewhere"
printf '[TRADUTOR]\nSAPI=Sim\n[SERVFALA]\nTIPOSAPI=3\n' > "$work/config/Ouvino/Ouvino.ini"
printf 'escreve "instalado"\r\nfala "Bom dia"\r\nexecuta "taskkill /im nenhum-programa.exe"&&&\r\n' > "$work/elsewhere/teste.cmd"
run_installed() {  # <prefix>
  rm -f "$work/elsewhere/speech.log" "$work/elsewhere/sound"
  (cd "$work/elsewhere" && env -i HOME="$work" PATH=/usr/bin:/bin XDG_CONFIG_HOME="$work/config" \
     OUVINO_CONSOLE=headless OUVINO_AUDIO="capture:$work/elsewhere/sound" OUVINO_DESKTOP=none \
     OUVINO_SPEECH_LOG="$work/elsewhere/speech.log" OUVINO_SPEECH_LOG_DETAIL=1 \
     timeout 60 "$1/bin/rotela" teste.cmd < /dev/null > screen 2> stderr)
  local status=$?
  [ $status = 0 ] || fail "$1: exit status $status: $(head -c 300 "$work/elsewhere/screen")"
  grep -q "instalado" "$work/elsewhere/screen" || fail "$1: the script's line is not on the screen"
  grep -qF "speak Bom dia" "$work/elsewhere/speech.log" || fail "$1: nothing was said"
  # The built-in voice logs each phrase as "voice ..."; the engine does not.
  grep -q "^  voice " "$work/elsewhere/speech.log" && fail "$1: the Portuguese engine did not open"
  [ -s "$work/elsewhere/sound" ] || fail "$1: no sound was made"
}
run_installed "$work/prefix"
mv "$work/prefix" "$work/moved"
run_installed "$work/moved"

# The backends that bring heavy libraries are modules in lib/fitagrav: the
# tree holds each, and without one its facility fails the line the way a
# missing device does (the script's run error names the line), no crash.
for module in midi accessibility desktop media braille audio jpeg voice_espeak voice_speechd window; do
  [ -f "$work/moved/lib/fitagrav/libouvino_$module.so" ] || fail "lib/fitagrav/libouvino_$module.so is not installed"
done
rm -f "$work/moved/lib/fitagrav/libouvino_midi.so"
printf 'midi inicia\r\nescreve "depois"\r\n' > "$work/elsewhere/sem.cmd"
(cd "$work/elsewhere" && env -i HOME="$work" PATH=/usr/bin:/bin XDG_CONFIG_HOME="$work/config" \
   OUVINO_CONSOLE=headless OUVINO_AUDIO=none OUVINO_DESKTOP=none \
   timeout 60 "$work/moved/bin/rotela" sem.cmd < /dev/null > screen 2> stderr)
status=$?
[ $status -lt 128 ] || fail "without the MIDI module: exit status $status"
grep -q "na linha 1" "$work/elsewhere/screen" && ! grep -q "depois" "$work/elsewhere/screen" ||
  fail "without the MIDI module the line did not fail: $(head -c 300 "$work/elsewhere/screen")"

if [ $failures -eq 0 ]; then echo "1 passed, 0 failed"; exit 0; fi
echo "0 passed, 1 failed"; exit 1
