#!/usr/bin/env bash
# The voice is a function of its inputs only: make_voice run again in
# another environment (another HOME, no sound server, another locale, a
# preloaded library that seeds the C library's generator from the clock and
# draws from it) makes the same bytes as the build did.
# Usage: voice_reproducible.sh <make_voice> <phoneme set> <voice folder> <seeding library>
set -euo pipefail
make_voice=$1 phonemes=$2 voice=$3 seeder=$4
work=$(mktemp -d /tmp/fitagrav-voice.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home"
# A sanitized build's runtime must come first among the preloaded libraries.
preload=$(ldd "$make_voice" | awk '/libasan/ { printf "%s:", $3 }')$seeder
env -i PATH="$PATH" HOME="$work/home" LC_ALL=C.UTF-8 LANG=pt_BR.UTF-8 PULSE_SERVER=unix:"$work/none" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
  LD_PRELOAD="$preload" "$make_voice" "$phonemes" "$work/br4" "$work/portug.dfn"
status=0
cmp "$voice/br4" "$work/br4" || status=1
cmp "$voice/portug.dfn" "$work/portug.dfn" || status=1
[ $status -eq 0 ] && echo "the voice made again is byte for byte the build's ($(stat -c %s "$work/br4") bytes)"
exit $status
