#!/bin/sh
# Builds the mail parsers' libFuzzer targets with clang and runs each one for a few seconds.
# Usage: run_fuzzers.sh <source dir> <work dir> [seconds per target]
set -eu
src=$1
work=$2
seconds=${3:-5}

clang=$(command -v clang++-14 || command -v /usr/lib/llvm-14/bin/clang++ || true)
if [ -z "$clang" ]; then
    echo "FAIL: clang++-14 is needed to build the fuzz targets (apt-get install clang-14)" >&2
    exit 1
fi
# ccache, when present, makes the repeated builds of an unchanged tree quick.
compile="$(command -v ccache || true) $clang"
qt_cflags=$(pkg-config --cflags Qt6Core)
qt_libs=$(pkg-config --libs Qt6Core)
flags="-std=c++20 -g -O1 -fPIC -fsanitize=address -I$src $qt_cflags"

mkdir -p "$work/objects"
objects=""
for source in HeaderEncoding HeaderReading MailTexts MessageText Pop3Answers ServerReply; do
    $compile $flags -fsanitize=fuzzer-no-link -c "$src/mail/$source.cpp" -o "$work/objects/$source.o"
    objects="$objects $work/objects/$source.o"
done

for target in FuzzHeaderReader FuzzEncodedWords FuzzDateReader; do
    $compile $flags -fsanitize=fuzzer "$src/tests/fuzz/$target.cpp" $objects $qt_libs \
        -o "$work/$target"
    mkdir -p "$work/corpus/$target"
    echo "== $target: $seconds s"
    # Seeds are read from the source tree; new inputs go to the build tree only.
    "$work/$target" -max_total_time="$seconds" -max_len=512 -timeout=10 -rss_limit_mb=1024 \
        -artifact_prefix="$work/$target-" "$work/corpus/$target" "$src/tests/fuzz/seeds/$target"
done
echo "All fuzz targets ran clean."
