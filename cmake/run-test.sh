#!/bin/sh
# Runs one test program with the environment every test expects: Qt's offscreen platform, the
# project's leak suppressions, sanitizers that stop at the first fault, and the source folder.
here=$(cd "$(dirname "$0")" && pwd)
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export KORVA_SOURCE_DIR="$(dirname "$here")"
exec "$@"
