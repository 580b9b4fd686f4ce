#!/usr/bin/env bash
# Installs what is missing, builds Varenta with its tests (Release, into build/) and runs every
# test through CTest, with windows drawn offscreen.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build ON
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)" "$@"
