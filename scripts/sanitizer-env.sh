# Sourced by the scripts that run the sanitizer tree (./test.sh,
# scripts/fuzz.sh): how AddressSanitizer, LeakSanitizer and UndefinedBehavior-
# Sanitizer report, the same for the suite and for a long fuzz run.
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14
