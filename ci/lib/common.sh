# Sourced by the CI legs: timed steps, checks counted into a closing
# "<leg>: N passed, N failed" line, and Debian packages installed when missing.
# shellcheck shell=bash
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
LEG_START=$SECONDS
PASSED=0
FAILED=0
FAILURES=()
export DEBIAN_FRONTEND=noninteractive

step() { printf '\n==> [%3ds] %s\n' $((SECONDS - LEG_START)) "$*"; }
note() { printf '    %s\n' "$*"; }
pass() { PASSED=$((PASSED + 1)); printf '    ok   %s\n' "$*"; }
fail() { FAILED=$((FAILED + 1)); FAILURES+=("$*"); printf '    FAIL %s\n' "$*"; }

# Installs those of the named Debian packages that are not installed.
need_debs() {
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  note "installing ${missing[*]}"
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}" >/dev/null
}

# Ends the leg: the failures again, the closing line, the exit status.
finish() {
  local f
  step "done in $((SECONDS - LEG_START)) s"
  for f in "${FAILURES[@]}"; do note "failed: $f"; done
  echo "$1: $PASSED passed, $FAILED failed"
  [ "$FAILED" -eq 0 ]
}
