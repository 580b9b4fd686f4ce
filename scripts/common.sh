# Shared by run.sh and test.sh: install what is missing, then configure and build into build/.

BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev libtiff-dev libsqlite3-dev
                libcurl4-openssl-dev libsodium-dev fontconfig fonts-dejavu-core)
TEST_PACKAGES=(libgtest-dev libgmock-dev qt6-base-private-dev)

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
