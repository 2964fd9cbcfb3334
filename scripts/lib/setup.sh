# Shared by scripts/test, scripts/run and scripts/bench: installs the Debian packages the build
# needs when they are missing, then configures and builds one CMake preset.
set -euo pipefail

PELORIN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

PELORIN_PACKAGES=(
  cmake ninja-build g++ pkg-config
  zlib1g-dev libdeflate-dev libssl-dev libicu-dev libpam0g-dev
  # Which host names are registrable domains: libpsl over the system's Public Suffix List.
  libpsl-dev publicsuffix
  qt6-base-dev qt6-qpa-plugins libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpam-wrapper libnss-wrapper
  clang-format
  xvfb xdotool xclip x11-utils imagemagick
  # The printing scenarios read the text of the PDF files printed and show their pages.
  poppler-utils
  # The tray scenarios: a window manager, a notification area and the close request.
  openbox trayer wmctrl
  # The check of the program's entry in the desktop's menu.
  desktop-file-utils
  # The clipboard scenarios: a clipboard history reading every copy.
  copyq
  # The instruction counts of the readers' benchmark (scripts/bench-readers-instructions).
  valgrind bc
)

pelorin_install_packages() {
  local missing=()
  local pkg
  for pkg in "${PELORIN_PACKAGES[@]}"; do
    if ! dpkg -s "$pkg" >/dev/null 2>&1; then
      missing+=("$pkg")
    fi
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# pelorin_build <preset> [target ...]: every target of the preset, or only those named (and
# what they need).
pelorin_build() {
  local preset="$1"
  shift
  local extra=()
  if [ "${CI:-}" = "true" ]; then
    extra+=(-DPELORIN_WERROR=ON)
  fi
  local targets=()
  if [ "$#" -gt 0 ]; then
    targets=(--target "$@")
  fi
  cmake --preset "$preset" -S "$PELORIN_ROOT" "${extra[@]}" >/dev/null
  cmake --build --preset "$preset" --parallel "$(nproc)" "${targets[@]}"
}

# The PAM service that checks the passwords of operating-system accounts. Installed once; an
# administrator's own /etc/pam.d/pelorin is never replaced.
pelorin_install_pam_service() {
  if [ -e /etc/pam.d/pelorin ]; then
    return 0
  fi
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  "${sudo[@]}" install -m 0644 "$PELORIN_ROOT/scripts/lib/pam-pelorin" /etc/pam.d/pelorin
}
