#!/usr/bin/env bash
# Writes the small seed corpora of fuzz/seeds/ from the test fixtures and data/DEVICE.INI. The
# seeds are kept in the tree; run this again only when a fixture or the input layout of a target
# changes. What a fuzzing run grows stays in its build folder.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
fixtures="$root/tests/fixtures/hex"
seeds="$root/fuzz/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{hex_records,hex_open,hex_round_trip,settings,device_catalogue,terminal_keys,key_names,printer_ports,sn_ini,reorder,vestra}

# seed TARGET NAME PREFIX [FILE]: the prefix (printf escapes) followed by the file, if any.
seed() {
  local out="$seeds/$1/$2"
  printf "$3" >"$out"
  if [ $# -ge 4 ]; then cat "$4" >>"$out"; fi
}

# hex_records: options (bit 0 INHX16, bit 1 data file), then the device: name index, family
# index, program size and data size (high byte first), flags (bit 0 calibration word, bit 1 a
# second configuration word).
seed hex_records eeprom84_8 '\x00\x00\x00\x04\x00\x00\x40\x00' "$fixtures/eeprom84_8.hex"
seed hex_records eeprom84_16 '\x01\x00\x00\x04\x00\x00\x40\x00' "$fixtures/eeprom84_16.hex"
seed hex_records eprom74_8 '\x00\x04\x01\x10\x00\x00\x00\x00' "$fixtures/eprom74_8.hex"
seed hex_records otp508_16 '\x01\x03\x03\x02\x00\x00\x00\x01' "$fixtures/otp508_16.hex"
seed hex_records eeprom84_data '\x02\x00\x00\x04\x00\x00\x40\x00' "$fixtures/eeprom84_8.hex"
seed hex_records flash88_8 '\x00\x05\x07\x10\x00\x01\x00\x02' "$fixtures/flash88_8.hex"
seed hex_records flash88_16 '\x01\x05\x07\x10\x00\x01\x00\x02' "$fixtures/flash88_16.hex"

# hex_open: options as above, then the index of the current device in data/DEVICE.INI
# (0 PIC16C84, 12 PIC16F877, 19 PIC16C74, 65 PIC12C508).
seed hex_open eeprom84_8 '\x00\x00' "$fixtures/eeprom84_8.hex"
seed hex_open eeprom84_16_from_877 '\x01\x0c' "$fixtures/eeprom84_16.hex"
seed hex_open eprom74_8 '\x00\x13' "$fixtures/eprom74_8.hex"
seed hex_open otp508_16 '\x01\x41' "$fixtures/otp508_16.hex"
seed hex_open eeprom84_data '\x02\x00' "$fixtures/eeprom84_8.hex"
seed hex_open named_device '\x00\x00:0200000001300D\r\n:00000001FF\r\n;PIC16F877\r\n'

# hex_round_trip: options, device index, four ID words and the configuration word, then runs
# (start word, bit 15 for EEPROM data; length; words).
seed hex_round_trip eeprom84 '\x00\x00\x00\x01\x00\x02\x00\x03\x00\x04\x3f\xf1\x00\x00\x04\x12\x34\x00\x01\x3f\xff\x20\x00\x80\x00\x02\x00\x12\x00\x34'
seed hex_round_trip f877_16 '\x01\x0c\x00\x01\x00\x02\x00\x03\x00\x04\x3f\xf1\x1f\xfc\x08\x12\x34\x00\x01\x3f\xff\x20\x00'
seed hex_round_trip c508_data '\x03\x41\x00\x01\x00\x02\x00\x03\x00\x04\x0f\xf1\x01\xfe\x02\x0a\xbc\x00\x01'

# settings: the file as the program writes it by default, and one ending early.
defaults='[TOLMAK]\r\nversion= 362 \r\ndevice=PIC16C84\r\nFuses= 16383 \r\nID0= 0 \r\nID1= 0 \r\nID2= 0 \r\nID3= 0 \r\nProgramExtension=hex\r\nDataExtension=hex\r\nLastUsedProgFile=\r\nLastUsedDataFile=\r\n\r\n[SETTINGS]\r\nHextype= 8 \r\nSaveOnExit=On\r\nShowProgWindow=On\r\nShowDataWindow=On\r\nIDType= 1 \r\nProgramID=Off\r\nAutoVerify=On\r\nAutoFileLoad=Off\r\nShowPositionWindow=On\r\nOpenFileType= 0 \r\nBlankCheckAfterErase=On\r\nColours=On\r\n\r\n[HARDWARE]\r\nLptPort= 1 \r\nClkHi= 0 \r\nClkLo= 2 \r\nOutHi= 0 \r\nOutLo= 1 \r\nVddOn= 4 \r\nVddOff= 0 \r\nVppOn= 8 \r\nVppOff= 0 \r\nVppOn2= 16 \r\nVppOff2= 0 \r\nDataIn= 64 \r\nDneg= 1 \r\nAutoAdjustment=On\r\nProgDelay= 7 \r\n\r\n;You should increase ProgDelay value to slow down the programmer,\r\n;in case you get some error messages. (range: 0 to 32767)\r\n;For automatic adjustment turn AutoAdjustment=On.\r\n'
seed settings defaults "$defaults"
seed settings ends_early '[TOLMAK]\nversion= 362 \ndevice=pic16f84\nFuses=-1.5\nID0= 70000 \n'

# device_catalogue: the shipped catalogue whole, its fuse sets with its devices in groups of
# sixteen (small inputs run faster, so most of the time goes to them), and a small catalogue with
# refused lines.
cp "$root/data/DEVICE.INI" "$seeds/device_catalogue/shipped"
awk -v out="$seeds/device_catalogue/shipped_part_" '
  /^F/ { fuses = fuses $0 "\n"; next }
  /^;/ { next }
  { group[int(n / 16)] = group[int(n / 16)] $0 "\n"; n++ }
  END { for (g in group) printf "%s%s", fuses, group[g] > (out g) }
' "$root/data/DEVICE.INI"
seed device_catalogue small 'PIC16C84 1024 64 1 1 18 25 10 0 0 1\r\nBIG 20000 64 1 1 18 25 10 0 0 1\r\nNOFUSE 512 0 4 9 8 8 11X 1 1 1\r\nF1 1 0 0 0 0 0 0 0 0 CP0 /PWRTE WDTE -\r\n'

# terminal_keys: triples of kind, value and modifiers.
seed terminal_keys letters '\x00a\x00\x00A\x01\x00\x01\x02\x00z\x04'
seed terminal_keys function_keys '\x01\x01\x00\x01\x0c\x01\x01\x0b\x06\x01\x05\x08'
seed terminal_keys cursor_keys '\x02\x00\x00\x03\x00\x12\x09\x00\x02\x0a\x00\x04\x10\x00\x00'

# key_names: one name a seed.
for name in F1 F12 S-F5 C-M-x M-f C-Space BTab PageUp NPage IC DC AltAlone Enter -; do
  printf '%s' "$name" >"$seeds/key_names/$(printf '%s' "$name" | tr -c 'A-Za-z0-9' '_')"
done

# printer_ports: existing parport nodes (bits 0-2, bit 3 any), unset variables (bits 0-2), then
# the values parted by NUL.
seed printer_ports sim '\x00\x06sim'
seed printer_ports three '\x01\x00sim:PIC16F84\x00/dev/parport0\x00io:378'
seed printer_ports bad '\x08\x00 io:0 \x00sim:\x00/dev/parportx'

# reorder and vestra: the fixtures, and records out of order.
for f in eeprom84_8 otp508_16; do
  cp "$fixtures/$f.hex" "$seeds/reorder/$f"
  cp "$fixtures/$f.hex" "$seeds/vestra/$f"
done
shuffled=':02001000AABB89\r\n:0400000001020304F2\r\n:017FFF0042BF\r\n:00000001FF\r\n'
seed reorder shuffled "$shuffled"
seed vestra shuffled "$shuffled"

# sn_ini: one byte choosing the device size (0 modulo 4: 512 words, else 1024), then the file.
seed sn_ini two_words '\x01SerialNumber= 41 \r\nStartLocation= 16 \r\nLenght= 2 \r\n'
seed sn_ini too_long '\x00SerialNumber=-5\r\nStartLocation=1023\r\nLenght=9\r\n'
seed sn_ini lf_only '\x02SerialNumber=65535\nStartLocation=1000\nLenght=2\n'
