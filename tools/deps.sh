# Installs the Debian packages a script needs when any is missing.
# Usage: source tools/deps.sh; br2_need_packages pkg...
br2_need_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq || true
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building the game needs.
BR2_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libsdl2-dev ccache)
# What the test suite needs beyond that: the test and benchmark libraries,
# clang with its sanitizer and fuzzer run-times, the outside programs and
# libraries the tests and benchmarks use as oracles (libsox for the ADPCM
# benchmark's baseline), and mpmath for the math reference script and the
# table generator in tools/.
BR2_TEST_PACKAGES=(clang libclang-rt-dev binutils libgtest-dev libgmock-dev libbenchmark-dev
                   python3 python3-mpmath libjpeg-turbo-progs libturbojpeg0-dev
                   imagemagick sox libsox-dev libpixman-1-dev)
