#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#  1. the whole suite built once with clang under AddressSanitizer and
#     UndefinedBehaviorSanitizer (leak checking on), including a run of a
#     fixed number of inputs from a fixed seed of every fuzz target and every
#     input that once made one fail (scripts/fuzz.sh searches longer, at
#     random), and a .deb made from that tree by cpack and checked by
#     lintian and appstreamcli (the packaging, not the release programs);
#  2. the Qt-free core again under ThreadSanitizer, but for the tests
#     labelled "math" and the vizo runs that only fit an EQ from files:
#     single-threaded number work, already checked under AddressSanitizer,
#     that ThreadSanitizer would only make several times slower.
# First of all, every C++ file must be laid out as .clang-format says; the
# check names the files that are not and the command that fixes them. Then
# every #include must keep the layer graph of CONTRIBUTING.md; that check
# names each include that does not.
# Most tests spend their time waiting on the line's pace, not on a core, so
# three run at once on two cores.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/format-check.sh
scripts/layer-check.sh

scripts/build.sh --asan
source scripts/sanitizer-env.sh
(cd build-asan && ctest --output-on-failure -j3)

scripts/build.sh --tsan
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j3 -LE math -E '^VizoFiles\.EqFit')
