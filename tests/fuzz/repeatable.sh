#!/bin/sh
# Runs a fuzz target so that a run repeats itself exactly: libFuzzer takes
# the values it sees compared for its next inputs, and those include
# addresses, which change with address-space randomisation and with the size
# of the environment. So the run gets neither: only the sanitizers' settings
# (and VIZO_FUZZ_LINE) pass, and setarch -R turns the randomisation off where
# the system allows it (not in every container).
#   repeatable.sh TARGET ARGS...
run() {
  exec env -i "ASAN_OPTIONS=${ASAN_OPTIONS:-}" "LSAN_OPTIONS=${LSAN_OPTIONS:-}" \
    "UBSAN_OPTIONS=${UBSAN_OPTIONS:-}" "ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-}" \
    "VIZO_FUZZ_LINE=${VIZO_FUZZ_LINE:-}" "$@"
}
arch=$(uname -m)
if setarch "$arch" -R true 2>/dev/null; then
  run "$(command -v setarch)" "$arch" -R "$@"
fi
echo "repeatable.sh: address-space randomisation cannot be turned off here; this run may differ from the next" >&2
run "$@"
