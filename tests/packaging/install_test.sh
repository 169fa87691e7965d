#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, moves the installed tree,
# and checks it as a user would meet it: the versioned soname and its links,
# the three exports, stripped binaries with their debug information beside
# them, the man pages and licence texts; a C program with its own DWORD and
# BOOL, and the examples (C through pkg-config, C++ through the CMake
# package, C# with mono, Python), each run against the installed module
# simulator, and the installed kavorm-get.
#
#   install_test.sh SOURCE_DIR BUILD_DIR CMAKE_GENERATOR
set -euo pipefail

source_dir=$1
build_dir=$2
generator=$3

work=$(mktemp -d)
simulator=""
cleanup() {
  if [ -n "$simulator" ]; then
    kill "$simulator" 2>/dev/null || true
    wait "$simulator" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Every installed ELF file: no symbol table or debug sections left, and when
# a debug file is beside it, that file holds the debug sections of the same
# build (equal build ids) and the binary links to it.
check_stripped() {
  local file=$1 dir name sections build_id
  dir=$(dirname "$file")
  name=$(basename "$file")
  sections=$(readelf -S --wide "$file")
  ! grep -Eq '\] \.(symtab|debug_info) ' <<<"$sections" || fail "$file is not stripped"
  [ -f "$dir/.debug/$name.debug" ] || fail "no debug information for $file"
  # Each listing is taken whole before it is searched: under pipefail, a
  # grep -q that stops early would make the listing's writer fail.
  sections=$(readelf -S --wide "$dir/.debug/$name.debug" 2>/dev/null || true)
  grep -Eq '\] \.debug_info ' <<<"$sections" ||
    fail "$dir/.debug/$name.debug holds no debug information"
  grep -Fq "$name.debug" <<<"$(readelf --string-dump=.gnu_debuglink "$file")" || fail "$file has no debug link"
  build_id=$(readelf -n "$file" 2>/dev/null | grep 'Build ID' || true)
  [ -n "$build_id" ] || fail "$file has no build id"
  [ "$(readelf -n "$dir/.debug/$name.debug" 2>/dev/null | grep 'Build ID')" = "$build_id" ] ||
    fail "build ids of $file and its debug file differ"
}

echo "== install into a temporary prefix, then move the tree"
cmake --install "$build_dir" --prefix "$work/staged" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
mv "$work/staged" "$work/prefix"
prefix=$work/prefix
libdir=$(dirname "$(find "$prefix" -name libKavormCommonPrivate.so.1.0.0 -not -path '*/.debug/*')")

echo "== shared library: soname, links, exports"
[ -f "$libdir/libKavormCommonPrivate.so.1.0.0" ] && [ ! -L "$libdir/libKavormCommonPrivate.so.1.0.0" ] ||
  fail "no libKavormCommonPrivate.so.1.0.0"
[ "$(readlink "$libdir/libKavormCommonPrivate.so.1")" = libKavormCommonPrivate.so.1.0.0 ] || fail ".so.1 link"
[ "$(readlink "$libdir/libKavormCommonPrivate.so")" = libKavormCommonPrivate.so.1 ] || fail ".so link"
soname=$(readelf -d "$libdir/libKavormCommonPrivate.so.1.0.0" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
echo "soname: $soname"
[ "$soname" = libKavormCommonPrivate.so.1 ] || fail "soname is \"$soname\""
exports=$(nm -D --defined-only "$libdir/libKavormCommonPrivate.so.1.0.0" | awk '{print $3}' | sort | tr '\n' ' ')
echo "exports: $exports"
[ "$exports" = "DllMain fnKavormCommonPrivate kavormcommonprivateGetConfigurationValue " ] || fail "exports"

programs=$(ls "$prefix/bin" | tr '\n' ' ')
echo "programs: $programs"
[ "$programs" = "kavorm-call kavorm-get kavorm-module-simulator " ] || fail "installed programs: $programs"

echo "== stripped binaries, debug information beside them"
for file in "$libdir/libKavormCommonPrivate.so.1.0.0" "$prefix/bin/kavorm-get" "$prefix/bin/kavorm-call" \
  "$prefix/bin/kavorm-module-simulator"; do
  check_stripped "$file"
done

echo "== man pages"
for page in man1/kavorm-get.1 man1/kavorm-call.1 man1/kavorm-module-simulator.1 man3/kavormcommonprivateGetConfigurationValue.3; do
  file=$prefix/share/man/$page
  [ -f "$file" ] || fail "no $page"
  warnings=$(groff -man -ww -z -Tutf8 "$file" 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
done

echo "== the licence texts beside the binaries"
for file in LICENSE LICENSES/GPL-2.0.txt CHANGELOG.md; do
  cmp -s "$prefix/share/doc/KavormCommonPrivate/$(basename "$file")" "$source_dir/$file" ||
    fail "share/doc/KavormCommonPrivate/$(basename "$file") is not the source's $file"
done

export PKG_CONFIG_PATH=$libdir/pkgconfig
read -r -a pc_flags <<<"$(pkg-config --cflags --libs kavorm-common-private)"

echo "== a C program with its own DWORD, BOOL, HINSTANCE, LPVOID, TRUE and FALSE"
cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$source_dir/tests/packaging/own_windows_types.c" "${pc_flags[@]}" \
  -Wl,-rpath,"$(pkg-config --variable=libdir kavorm-common-private)" -o "$work/own_windows_types"
"$work/own_windows_types" || fail "own_windows_types exited with $?"

echo "== the examples, built against the installed tree as their comments say"
cp -r "$source_dir/examples" "$work/examples"
examples=$work/examples
make -C "$examples/c" CFLAGS="-std=c99 -Wall -Wextra -Wpedantic -Werror" >"$work/examples.log" 2>&1 ||
  { cat "$work/examples.log"; fail "examples/c: make"; }
{ cmake -S "$examples/cmake" -B "$examples/cmake/build" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" && cmake --build "$examples/cmake/build"; } >>"$work/examples.log" 2>&1 ||
  { cat "$work/examples.log"; fail "examples/cmake: build"; }
mcs -warnaserror -out:"$examples/csharp/Reader.exe" "$examples/csharp/Reader.cs" >>"$work/examples.log" 2>&1 ||
  { cat "$work/examples.log"; fail "examples/csharp: mcs"; }

echo "== each against the installed simulator"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$prefix/bin/kavorm-module-simulator" --port "$port" --values "$source_dir/data/module-values.txt" 2>"$work/simulator.log" &
simulator=$!
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
expected=$(sed -n 's/^hostname=//p' "$source_dir/data/module-values.txt")
# Each example: a value read (exit 0, "KEY=VALUE"), and a key the module does
# not have (exit 1, the return code of the module's refusal on stderr). The
# library is found as the README says for a prefix outside the loader's
# search: through LD_LIBRARY_PATH.
while IFS='|' read -r name command; do
  read -r -a argv <<<"$command"
  output=$(LD_LIBRARY_PATH=$libdir PYTHONPATH=$source_dir/python "${argv[@]}" "127.0.0.1:$port" hostname) ||
    fail "$name exited with $?"
  echo "$name: $output"
  [ "$output" = "hostname=$expected" ] || fail "$name printed \"$output\""
  status=0
  errors=$(LD_LIBRARY_PATH=$libdir PYTHONPATH=$source_dir/python "${argv[@]}" "127.0.0.1:$port" no.such.key 2>&1 >/dev/null) ||
    status=$?
  [ "$status" -eq 1 ] || fail "$name exited with $status for a missing key"
  grep -Fq "return code -18" <<<"$errors" || fail "$name said \"$errors\" for a missing key"
done <<EXAMPLES
examples/c|$examples/c/reader
examples/cmake|$examples/cmake/build/reader
examples/csharp (mono, the Linux library)|mono $examples/csharp/Reader.exe
examples/python|python3 $source_dir/examples/python/read_value.py
EXAMPLES
output=$(env -u LD_LIBRARY_PATH "$prefix/bin/kavorm-get" "127.0.0.1:$port" hostname) || fail "kavorm-get exited with $?"
echo "kavorm-get: $output"
grep -Fq "$expected" <<<"$output" || fail "kavorm-get printed \"$output\""
output=$("$prefix/bin/kavorm-call" "127.0.0.1:$port" GetConfigurationValue key=hostname) || fail "kavorm-call exited with $?"
echo "kavorm-call: $output"
grep -Fq "sArray = \"$expected\"" <<<"$output" || fail "kavorm-call printed \"$output\""
echo "all checks passed"
