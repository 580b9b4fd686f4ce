# Shared by run.sh, test.sh, .ci/run and fuzz/run.sh: the packages each needs, installing what is
# missing, and configuring the builds.

BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev libtiff-dev libsqlite3-dev
                libcurl4-openssl-dev libsodium-dev fontconfig fonts-dejavu-core)
TEST_PACKAGES=(libgtest-dev libgmock-dev qt6-base-private-dev)
# What .ci/run needs beyond the tests: clang with libFuzzer and its sanitizer runtimes, and the
# symbolizer that turns clang's sanitizer reports into file:line.
CI_PACKAGES=(clang-14 libclang-rt-14-dev llvm-14)

# Installs the given Debian packages when any is missing: with apt-get when run as root,
# otherwise it names them and stops.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

# configure_and_build TESTS(ON|OFF); CMAKE_BUILD_PARALLEL_LEVEL, when set, caps the build's jobs.
configure_and_build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARENTA_TESTS="$1"
  cmake --build build
}

# configure_sanitizer_build FOLDER [cmake options]: clang, -O1 with line tables, asserts on,
# AddressSanitizer with UndefinedBehaviorSanitizer on every library and program, and precompiled
# headers (the build from configure_and_build, without them, still finds a missing #include).
configure_sanitizer_build() {
  local folder=$1
  shift
  cmake -S . -B "$folder" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DVARENTA_SANITIZE=ON -DVARENTA_PCH=ON "$@"
}

# The sanitizers stop at their first report, with file:line in it.
export_sanitizer_options() {
  export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:check_initialization_order=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-14 || true)
  export ASAN_SYMBOLIZER_PATH
}
