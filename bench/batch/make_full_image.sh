#!/usr/bin/env bash
# Writes an INHX8M file that fills a PIC16F84A: all 1024 program words (none blank), the 64 EEPROM
# bytes and the configuration word 3FF1h, so that every word is written and verified.
set -eu
awk 'function rec(addr, n, bytes,    line, sum, i) {
       line = sprintf(":%02X%04X00", n, addr); sum = n + int(addr / 256) + addr % 256
       for (i = 1; i <= n; i++) { line = line sprintf("%02X", bytes[i]); sum += bytes[i] }
       printf "%s%02X\r\n", line, (256 - sum % 256) % 256 }
     BEGIN {
       for (a = 0; a < 1024; a += 8) {
         for (i = 0; i < 8; i++) { w = ((a + i) * 37 + 5) % 16383; b[2*i+1] = w % 256; b[2*i+2] = int(w / 256) }
         rec(a * 2, 16, b) }
       for (a = 0; a < 64; a += 8) {
         for (i = 0; i < 8; i++) { b[2*i+1] = (a + i) * 3 % 255; b[2*i+2] = 0 }
         rec(16896 + a * 2, 16, b) }
       c[1] = 241; c[2] = 63; rec(16398, 2, c)
       printf ":00000001FF\r\n" }' > "$1"
