#!/usr/bin/env bash
# CI leg: the package as its users get it.
#
# 1. `npm run package` builds the prebuilts (linux-x64 here, linux-arm64 and
#    linux-arm-hf with Debian's cross compilers), checks each and packs the
#    tarball into dist/.
# 2. The tarball is installed into an empty project on each platform, by that
#    platform's node (this machine's for x64; Debian's arm64 and armhf node
#    under qemu-user, from ci/lib/debian-root.sh), offline, with a PATH that
#    holds that node and sh and nothing else: no compiler, no CMake. The
#    install must pick the platform's prebuilt and compile nothing, and
#    ci/package/check.cjs and check.mjs must then work in that project.
# 3. Where no prebuilt fits, the install builds from source: with compilers
#    (x64, the tarball without its linux-x64 prebuilt) it keeps the addon
#    alone; without (Debian armel's softfp node) it fails and says why. And
#    where the project denies the install script, the prebuilt loads all
#    the same.
#
# The projects allow (or deny) the package's install script in their
# package.json (allowScripts): npm 11 may skip a dependency's install script
# that its policy does not cover.
# Ends with "package: N passed, N failed". Work files: build-package/.
set -euo pipefail
# shellcheck source=ci/lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=ci/lib/debian-root.sh
source "$REPO/ci/lib/debian-root.sh"
cd "$REPO"
WORK=${STRICTCODEC_PACKAGE_WORK:-$REPO/build-package}
rm -rf "$WORK"
mkdir -p "$WORK"

step "host tools and Debian roots"
need_debs qemu-user
declare -A NODE=([linux-x64]=$(readlink -f "$(command -v node)"))
for arch in arm64 armhf armel; do
  root=$(make_root "$arch")
  NODE[$arch]=$root/bin/node
  note "$arch: $("$root/bin/node" -p '`node ${process.version} ${process.arch} ${process.config.variables.arm_float_abi ?? ""} ${process.config.variables.arm_version ?? ""}`')"
done
NODE[linux-arm64]=${NODE[arm64]}
NODE[linux-arm-hf]=${NODE[armhf]}

step "npm run package"
if npm run --silent package > "$WORK/package.log" 2> "$WORK/package.err"; then
  TARBALL=$(tail -n 1 "$WORK/package.log")
  sed '$d' "$WORK/package.log" | sed 's/^/    /'
  [ -f "$TARBALL" ] && pass "npm run package: $TARBALL ($(stat -c %s "$TARBALL") bytes)" || fail "npm run package printed no tarball: $TARBALL"
else
  fail "npm run package (log: $WORK/package.err)"
  tail -n 30 "$WORK/package.err"
  finish package
fi
# The one dependency, beside the tarball, so that every install is offline.
HEADERS=$WORK/$(cd "$WORK" && npm pack --silent "$REPO/node_modules/node-api-headers" 2>/dev/null | tail -n 1)
NPM_CLI=$(dirname "$(readlink -f "$(command -v npm)")")/npm-cli.js

# A directory for PATH with the given node as `node`, and sh.
bare_path() {  # NAME NODE
  local bin=$WORK/$1/bin
  mkdir -p "$bin"
  ln -sf "$2" "$bin/node"
  ln -sf "$(readlink -f /bin/sh)" "$bin/sh"
  echo "$bin"
}

# npm install of the tarball into WORK/NAME/project with node, under PATH;
# POLICY true or false: whether the project allows its install script.
install_into() {  # NAME NODE PATH POLICY [TARBALL]
  local name=$1 node=$2 path=$3 policy=$4 tarball=${5:-$TARBALL}
  local project=$WORK/$name/project allow
  mkdir -p "$project"
  allow=", \"allowScripts\": { \"file:$tarball\": $policy }"
  echo "{ \"name\": \"consumer\", \"version\": \"1.0.0\", \"private\": true$allow }" > "$project/package.json"
  cp "$REPO/ci/package/check.cjs" "$REPO/ci/package/check.mjs" "$project/"
  (cd "$project" && env -i HOME="$WORK/$name" PATH="$path" \
     "$node" "$NPM_CLI" install --offline --foreground-scripts --no-audit --no-fund --loglevel=error \
     --cache "$WORK/npm-cache" "$tarball" "$HEADERS") > "$WORK/$name/install.log" 2>&1
}

# The checks in the project, with the platform's node.
use_installed() {  # NAME NODE PATH EXPECTED_ADDON
  local name=$1 node=$2 path=$3 addon=$4 project=$WORK/$1/project out
  if out=$(cd "$project" && env -i PATH="$path" "$node" check.cjs "$addon" 2>&1); then
    pass "[$name] $out"
  else
    fail "[$name] check.cjs: $(echo "$out" | grep -m3 -E 'Error|assert|expected|actual' | paste -sd ' ' -)"
  fi
  if out=$(cd "$project" && env -i PATH="$path" "$node" check.mjs 2>&1); then
    pass "[$name] check.mjs: $out"
  else
    fail "[$name] check.mjs: $(echo "$out" | grep -m3 -E 'Error|assert' | paste -sd ' ' -)"
  fi
}

for tag in linux-x64 linux-arm64 linux-arm-hf; do
  step "[$tag] install without compilers"
  bin=$(bare_path "$tag" "${NODE[$tag]}")
  tools=$(for p in cc c++ gcc g++ clang clang++ cmake make ninja; do PATH=$bin command -v "$p" || true; done)
  [ -z "$tools" ] && pass "[$tag] PATH holds no compiler, no cmake" || fail "[$tag] PATH offers: $tools"
  installed=$WORK/$tag/project/node_modules/strictcodec
  if install_into "$tag" node "$bin" true; then
    pass "[$tag] npm install ($(grep -m1 'strictcodec: ' "$WORK/$tag/install.log"))"
  else
    fail "[$tag] npm install: $(tail -n 5 "$WORK/$tag/install.log" | paste -sd ' ' -)"
    continue
  fi
  grep -q "strictcodec: using prebuilds/$tag/strictcodec.node" "$WORK/$tag/install.log" &&
    pass "[$tag] the install script took prebuilds/$tag" || fail "[$tag] the install script did not take prebuilds/$tag"
  [ ! -e "$installed/build" ] && pass "[$tag] nothing compiled (no build/)" || fail "[$tag] $installed/build exists"
  use_installed "$tag" node "$bin" "prebuilds/$tag/strictcodec.node"
done

step "[armel] softfp node: no prebuilt fits"
bin=$(bare_path armel "${NODE[armel]}")
if install_into armel node "$bin" true; then
  fail "[armel] npm install succeeded without a fitting prebuilt or a compiler"
else
  grep -q 'no prebuilt addon fits this platform (tag linux-arm-softfp)' "$WORK/armel/install.log" &&
    pass "[armel] install fails: $(grep -m1 -A1 'no prebuilt addon fits' "$WORK/armel/install.log" | paste -sd ' ' - | tr -s ' ')" ||
    fail "[armel] install failed otherwise: $(tail -n 5 "$WORK/armel/install.log" | paste -sd ' ' -)"
fi

step "[linux-x64] the project denies the install script"
bin=$(bare_path denied "${NODE[linux-x64]}")
if install_into denied node "$bin" false; then
  ! grep -q 'strictcodec: ' "$WORK/denied/install.log" && pass "[denied] npm install ran no install script" ||
    fail "[denied] the install script ran: $(grep -m1 'strictcodec: ' "$WORK/denied/install.log")"
  use_installed denied node "$bin" prebuilds/linux-x64/strictcodec.node
else
  fail "[denied] npm install: $(tail -n 5 "$WORK/denied/install.log" | paste -sd ' ' -)"
fi

step "[linux-x64] no prebuilt for the platform: built from source"
# The same tarball less prebuilds/linux-x64, as for a platform without one.
mkdir -p "$WORK/source/tarball"
tar -xzf "$TARBALL" -C "$WORK/source/tarball"
rm -r "$WORK/source/tarball/package/prebuilds/linux-x64"
NO_X64=$WORK/source/strictcodec-no-x64.tgz
tar -czf "$NO_X64" -C "$WORK/source/tarball" package
if install_into source "${NODE[linux-x64]}" "$PATH" true "$NO_X64"; then
  installed=$WORK/source/project/node_modules/strictcodec
  grep -q 'strictcodec: built build/strictcodec.node from source' "$WORK/source/install.log" &&
    pass "[source] built from source" || fail "[source] $(grep -m1 'strictcodec: ' "$WORK/source/install.log")"
  left=$(cd "$installed" && find build -mindepth 1 | paste -sd ' ' -)
  [ "$left" = build/strictcodec.node ] &&
    pass "[source] build/ keeps the addon alone ($(du -sh "$installed/build" | cut -f1); the installed folder $(du -sh "$installed" | cut -f1))" ||
    fail "[source] build/ holds: $left"
  use_installed source "${NODE[linux-x64]}" "$PATH" build/strictcodec.node
else
  fail "[source] npm install: $(tail -n 5 "$WORK/source/install.log" | paste -sd ' ' -)"
fi

finish package
