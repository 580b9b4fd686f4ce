#!/usr/bin/env bash
# Installs what is missing, builds Varenta (Release, into build/) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
ensure_packages "${BUILD_PACKAGES[@]}"
configure_and_build OFF
exec build/varenta
