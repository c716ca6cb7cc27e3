# Shared by run.sh and test.sh: install what is missing, then configure and build.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${JOBS:-$(nproc)}

# Debian packages the build and the tests need; one per line in scripts/packages.txt. A stamp
# newer than the list and than dpkg's own status file says they were all there at the last
# look: asking dpkg again would cost a second on every run.
vx_install() {
  local stamp=$ROOT/build/.packages-checked
  if [ "$stamp" -nt "$ROOT/scripts/packages.txt" ] && [ "$stamp" -nt /var/lib/dpkg/status ]; then
    return 0
  fi
  local missing=()
  local line pkg
  while read -r line; do
    [[ "$line" == \#* ]] && continue
    # A line may name several packages.
    for pkg in $line; do
      dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
  done < "$ROOT/scripts/packages.txt"
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq >/dev/null
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  mkdir -p "$ROOT/build" && touch "$stamp"
}

# ccache (installed with the build packages) serves both builds; paths are hashed relative
# to the checkout, so another clone or worktree of the same sources hits the same entries.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

# The normal build's options, shared by run.sh and test.sh so that either reuses the other's
# objects: line tables only (-g1), enough for gdb's stack traces; files compiled in batches
# (VX_UNITY, cmake/VxHelpers.cmake), so that a cold build parses shared headers once a batch.
VX_NORMAL_BUILD=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_TESTS=users -DVX_UNITY=ON -DVX_TEST_BUSY=2
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")

# vx_build <dir> [cmake options...]: configures (only when the options differ from the last
# configure of <dir>: ninja itself configures again when a CMake file changed) and builds
# $VX_TARGETS (default: everything).
vx_build() {
  local dir=$1; shift
  local stamp=$ROOT/$dir/.configured-with options
  options=$(printf '%q ' "$@")
  if [ ! -f "$ROOT/$dir/build.ninja" ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$options" ]; then
    rm -f "$stamp"
    cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "$@" >/dev/null
    printf '%s' "$options" > "$stamp"
  fi
  # The build's own status decides: grep finding no line to print is no failure.
  local status
  set +e
  # shellcheck disable=SC2086
  ninja -C "$ROOT/$dir" -j "$JOBS" ${VX_TARGETS:-} | grep -vE '^\[[0-9]+/[0-9]+\] |^ninja: (Entering directory|no work to do)'
  status=${PIPESTATUS[0]}
  set -e
  return "$status"
}
