#!/usr/bin/env bash
# Installs clang with its sanitizer and libFuzzer runtimes, for the sanitizer and fuzzing builds
# (make test-asan, make test-tsan, make fuzz). Kept apart from setup.sh so that the plain build
# and `make test` never wait for it. Does nothing when everything is present already.
set -eu
need=()
command -v clang++ >/dev/null || need+=(clang)
[ -n "$(ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a 2>/dev/null)" ] ||
  need+=(libclang-rt-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
