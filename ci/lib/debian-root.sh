#!/usr/bin/env bash
# Makes a Debian root for a foreign architecture: the packages that run the
# addon, its native tests and its JavaScript tests there (node, libstdc++,
# GoogleTest), unpacked under $STRICTCODEC_ROOTS/<arch>, with bin/node a host
# script that runs that node under qemu-user.
#
#   bash ci/lib/debian-root.sh ARCH...      make (or keep) each root, print its path
#   source ci/lib/debian-root.sh; make_root ARCH
#
# A private apt instance fetches them: its own state, cache and empty status
# file, ARCH as its only architecture, and only the host's Debian archives as
# sources (third-party ones may lack ARCH). The host's dpkg database and its
# node stay untouched. A root is made again only when its package list, its
# sources or this script change.
#
# Environment: STRICTCODEC_ROOTS (/opt/strictcodec-roots).
set -euo pipefail

: "${STRICTCODEC_ROOTS:=/opt/strictcodec-roots}"
DEBIAN_ROOT_PACKAGES="nodejs libstdc++6 libatomic1 libgtest-dev libgmock-dev"

# The qemu-user program that runs ARCH's binaries.
qemu_for() {
  case $1 in
    armhf | armel) echo qemu-arm ;;
    arm64) echo qemu-aarch64 ;;
    *) echo "no qemu-user program known for $1" >&2; return 1 ;;
  esac
}

make_root() {
  local arch=$1 root="$STRICTCODEC_ROOTS/$1" apt="$STRICTCODEC_ROOTS/.apt-$1"
  local qemu sources stamp
  qemu=$(command -v "$(qemu_for "$arch")") || { echo "$(qemu_for "$arch") not installed (Debian: qemu-user)" >&2; return 1; }
  sources=$(apt-get indextargets 'Identifier: Packages' 'Origin: Debian' \
              --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' | sort -u |
            awk -v a="$arch" '{print "deb [arch=" a " signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] " $0}')
  [ -n "$sources" ] || { echo "no Debian archive among the host's apt sources (run apt-get update)" >&2; return 1; }
  stamp=$(cat "${BASH_SOURCE[0]}" - <<< "$DEBIAN_ROOT_PACKAGES $sources $qemu" | md5sum | cut -c1-12)
  if [ -x "$root/usr/bin/node" ] && [ "$(cat "$root/.stamp" 2>/dev/null)" = "$stamp" ]; then
    echo "$root"
    return 0
  fi
  rm -rf "${root:?}" "${apt:?}"
  mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/parts" "$apt/prefs"
  : > "$apt/status"
  printf '%s\n' "$sources" > "$apt/sources.list"
  local opts=(-o "APT::Architecture=$arch" -o "APT::Architectures::=$arch"
              -o "Dir::State=$apt" -o "Dir::State::Lists=$apt/lists" -o "Dir::State::status=$apt/status"
              -o "Dir::Cache=$apt" -o "Dir::Cache::Archives=$apt/archives"
              -o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
              -o "Dir::Etc::PreferencesParts=$apt/prefs" -o "Dir::Etc::Preferences=$apt/prefs/none"
              -o Debug::NoLocking=1 -o APT::Install-Recommends=false -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" update -qq >&2
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get "${opts[@]}" install -y -qq --download-only $DEBIAN_ROOT_PACKAGES >/dev/null
  mkdir -p "$root"
  local deb
  for deb in "$apt"/archives/*.deb; do dpkg-deb -x "$deb" "$root"; done
  # The loader under qemu -L finds libc only in a merged /usr layout, and
  # must not read the host's ld.so.cache: give the root an empty one.
  # (dpkg-deb -x replaces a lib symlink with a directory: merge afterwards.)
  if [ -d "$root/lib" ] && [ ! -L "$root/lib" ]; then
    cp -a "$root/lib/." "$root/usr/lib/"
    rm -rf "${root:?}/lib"
    ln -s usr/lib "$root/lib"
  fi
  mkdir -p "$root/etc" "$root/bin"
  : > "$root/etc/ld.so.cache"
  cat > "$root/bin/node" <<WRAPPER
#!/bin/sh
exec "$qemu" -L "$root" "$root/usr/bin/node" "\$@"
WRAPPER
  chmod +x "$root/bin/node"
  rm -f "$apt"/archives/*.deb
  echo "$stamp" > "$root/.stamp"
  echo "$root"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  [ $# -gt 0 ] || { echo "usage: $0 ARCH..." >&2; exit 2; }
  for arch in "$@"; do make_root "$arch"; done
fi
