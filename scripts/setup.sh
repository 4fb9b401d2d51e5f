#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian machine of this kind.
# Does nothing when everything is present already.
set -eu
need=()
command -v cmake >/dev/null || need+=(cmake)
# make format-check, the first stage of CI (no clang package brings it in).
command -v clang-format >/dev/null || need+=(clang-format)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v tmux >/dev/null || need+=(tmux)
command -v srec_info >/dev/null || need+=(srecord)
command -v gpasm >/dev/null || need+=(gputils)
command -v prlimit >/dev/null && command -v unshare >/dev/null || need+=(util-linux)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -e /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v sigrok-cli >/dev/null || need+=(sigrok-cli)
command -v python3 >/dev/null || need+=(python3)
[ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
command -v lintian >/dev/null || need+=(lintian)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
[ -e /usr/include/gpiod.h ] || need+=(libgpiod-dev)
[ -e /usr/include/ncursesw/ncurses.h ] || [ -e /usr/include/ncurses.h ] || need+=(libncurses-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
