#!/bin/sh
# Builds the parsers' libFuzzer targets (mail answers and headers, the data files, the settings
# file) with clang and runs each one for a few seconds.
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
for source in mail/HeaderEncoding mail/HeaderReading mail/MailTexts mail/MessageText \
              mail/Pop3Answers mail/ServerReply mail/AddressItem core/LineText core/TreeText \
              receiving/ReceivedListFile core/DataFile core/StoredText core/ProfileFile core/FileLock \
              core/SafeFile; do
    object="$work/objects/$(basename "$source").o"
    $compile $flags -fsanitize=fuzzer-no-link -c "$src/$source.cpp" -o "$object"
    objects="$objects $object"
done

# A subject full of encoded-word starts, big enough that reading it in quadratic time would
# exceed the time-out of one input.
seed_dir="$work/corpus/FuzzHeaderReader"
mkdir -p "$seed_dir"
if [ ! -f "$seed_dir/false-starts" ]; then
    { printf 'Subject: [T]'; i=0; while [ $i -lt 12 ]; do
        printf ' '; head -c 60000 /dev/zero | tr '\0' 'x' | sed 's/x\{6\}/=?a?Q? /g'; printf '\r\n'
        i=$((i + 1)); done; printf '\r\n.\r\n'; } > "$seed_dir/false-starts"
fi

# target:longest input. The header reader takes a whole header (up to its 1 MiB limit), so
# inputs as long as the ones that once took minutes can be tried.
for entry in FuzzHeaderReader:1100000 FuzzEncodedWords:512 FuzzDateReader:512 \
             FuzzReceivedList:4096 FuzzLineText:4096 FuzzTreeText:4096 FuzzSettingsReader:4096; do
    target=${entry%%:*}
    max_len=${entry#*:}
    $compile $flags -fsanitize=fuzzer "$src/tests/fuzz/$target.cpp" $objects $qt_libs \
        -o "$work/$target"
    mkdir -p "$work/corpus/$target"
    seeds="$src/tests/fuzz/seeds/$target"
    [ -d "$seeds" ] || seeds=""
    echo "== $target: $seconds s, inputs up to $max_len bytes"
    # Seeds are read from the source tree; new inputs go to the build tree only.
    "$work/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$work/$target-" "$work/corpus/$target" $seeds
done
echo "All fuzz targets ran clean."
