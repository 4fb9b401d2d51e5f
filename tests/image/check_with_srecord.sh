#!/usr/bin/env bash
# The HEX files that TOLMAK writes, read by srecord: every file must be accepted without a word
# of complaint in its layout, both layouts of one image must hold the same memory, and an
# assembler's file loaded and saved again must still hold everything the assembler wrote.
set -u
writer=$1
fixtures=$2
out=$3
command -v srec_info >/dev/null || { echo "srecord is missing (scripts/setup.sh installs it)"; exit 1; }
rm -rf "$out"
mkdir -p "$out"
"$writer" "$fixtures" "$out" || { echo "FAIL: the sample writer"; exit 1; }

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
accepted() {
    local complaint
    if ! complaint=$(srec_info "$1" "$2" 2>&1 >/dev/null) || [ -n "$complaint" ]; then
        fail "srec_info $1 $2: $complaint"
    fi
}

inhx8m=-Intel
inhx16=-Intel_HeXadecimal_16
samples=0
for eight in "$out"/*_8.hex; do
    sixteen=${eight%_8.hex}_16.hex
    accepted "$eight" $inhx8m
    accepted "$sixteen" $inhx16
    srec_cmp "$eight" $inhx8m "$sixteen" $inhx16 >/dev/null 2>&1 ||
        fail "$(basename "$eight") and $(basename "$sixteen") hold different memory"
    samples=$((samples + 1))
done

for source in "$fixtures"/*.asm; do
    name=$(basename "$source" .asm)
    for layout in 8 16; do
        if [ $layout = 8 ]; then format=$inhx8m; else format=$inhx16; fi
        assembled="$fixtures/${name}_$layout.hex"
        saved="$out/${name}_$layout.hex"
        srec_cmp "$saved" $format -crop -within "$assembled" $format "$assembled" $format \
            >/dev/null 2>&1 || fail "$(basename "$saved") lost what gpasm wrote"
    done
done

[ $samples -ge 10 ] || fail "only $samples samples were written"
echo "$samples samples checked with srecord, $failures failures"
[ $failures -eq 0 ]
