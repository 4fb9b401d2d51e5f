#!/usr/bin/env bash
# REORDER and VESTRA on the gpasm fixtures in both byte layouts (INHX8M, and INHX32 with its
# extended-address records), checked against srecord: REORDER's output must hold the memory that
# srec_cat gives with the same FF fill, and VESTRA must print the ranges that srec_info reports.
# Both layouts of one program must give the same REORDER output byte for byte.
set -u
reorder=$1
vestra=$2
fixtures=$3
out=$4
for tool in srec_cat srec_cmp srec_info; do
    command -v $tool >/dev/null || { echo "srecord is missing (scripts/setup.sh installs it)"; exit 1; }
done
rm -rf "$out"
mkdir -p "$out"

failures=0
checked=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for source in "$fixtures"/*.asm; do
    name=$(basename "$source" .asm)
    for layout in 8 32; do
        given="$fixtures/${name}_$layout.hex"
        work="$out/${name}_$layout"
        mkdir -p "$work"
        cp "$given" "$work/in.hex"
        (cd "$work" && "$reorder" in.hex out.hex >console.txt 2>&1) ||
            fail "reorder ${name}_$layout: $(tr '\r' '\n' <"$work/console.txt" | tail -n 1)"
        srec_cat "$given" -Intel -fill 0xFF -over "$given" -Intel -o "$work/filled.hex" -Intel ||
            fail "srec_cat ${name}_$layout"
        srec_cmp "$work/out.hex" -Intel "$work/filled.hex" -Intel >/dev/null 2>&1 ||
            fail "reorder ${name}_$layout holds other memory than srec_cat's fill"

        (cd "$work" && "$vestra" in.hex >map.txt 2>map_errors.txt) || fail "vestra ${name}_$layout"
        [ -s "$work/map_errors.txt" ] && fail "vestra ${name}_$layout: $(cat "$work/map_errors.txt")"
        srec_info "$given" -Intel 2>/dev/null |
            sed -n 's/^\(Data:\)\{0,1\} *\([0-9A-F]\{4\} - [0-9A-F]\{4\}\)$/\2/p' >"$work/ranges.txt"
        [ -s "$work/ranges.txt" ] || fail "srec_info ${name}_$layout reported no ranges"
        diff -u "$work/ranges.txt" "$work/map.txt" >/dev/null ||
            fail "vestra ${name}_$layout: $(tr '\n' ' ' <"$work/map.txt")," \
                "srec_info: $(tr '\n' ' ' <"$work/ranges.txt")"
        checked=$((checked + 1))
    done
    cmp -s "$out/${name}_8/out.hex" "$out/${name}_32/out.hex" ||
        fail "reorder writes ${name}_8 and ${name}_32 differently"
done

[ $checked -ge 8 ] || fail "only $checked files were checked"
echo "$checked files checked against srecord, $failures failures"
[ $failures -eq 0 ]
