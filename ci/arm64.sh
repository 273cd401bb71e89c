#!/usr/bin/env bash
# CI leg: strictcodec on 64-bit ARM Linux, for real, under qemu-aarch64.
# Cross-built with Debian's aarch64-linux-gnu g++ and
# cmake/toolchains/aarch64-linux-gnu.cmake against a Debian arm64 root
# (ci/lib/debian-root.sh); every .node checked (64-bit AArch64 ELF,
# napi_register_module_v1 its only export); the native tests (ascii.h's
# NEON form, 64-bit size_t) under qemu-aarch64; every test/*.test.js with
# Debian's arm64 node (ci/lib/cross-leg.sh).
# Ends with "arm64: N passed, N failed"; non-zero exit on any failure.
set -euo pipefail
# shellcheck source=ci/lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=ci/lib/debian-root.sh
source "$REPO/ci/lib/debian-root.sh"
# shellcheck source=ci/lib/cross-leg.sh
source "$REPO/ci/lib/cross-leg.sh"

step "host tools"
need_debs qemu-user g++-aarch64-linux-gnu
note "$(qemu-aarch64 --version | head -1)"

cross_leg arm64 arm64 aarch64-linux-gnu.cmake neon 64 --bits 64 --machine aarch64
finish arm64
