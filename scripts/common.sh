# Shared by run.sh and test.sh: install what is missing, then configure and build.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${JOBS:-$(nproc)}

# Debian packages the build and the tests need; one per line in scripts/packages.txt.
vx_install() {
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
}

# ccache (installed with the build packages) serves both builds; paths are hashed relative
# to the checkout, so another clone or worktree of the same sources hits the same entries.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

# vx_build <dir> [cmake options...]
vx_build() {
  local dir=$1; shift
  cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "$@" >/dev/null
  # The build's own status decides: grep finding no line to print is no failure.
  local status
  set +e
  ninja -C "$ROOT/$dir" -j "$JOBS" | grep -vE '^\[[0-9]+/[0-9]+\] '
  status=${PIPESTATUS[0]}
  set -e
  return "$status"
}
