#!/usr/bin/env bash
# Lets this 64-bit x86 Linux machine run 32-bit Windows programs, the host's kind, under Wine.
#
# The kernel here runs no 32-bit code itself, so every 32-bit x86 Linux program (Wine's 32-bit
# loader and the libraries it maps) is handed to qemu-i386 in user mode through a binfmt_misc
# entry. Debian 12's own qemu-user 7.2 is far too slow for Wine (minutes per program start), so
# qemu-i386 is taken from the qemu-user package of bookworm-backports, on the machine's own
# Debian mirror, and put in its own folder: the system's qemu-user stays as it is. Then Debian's
# wine32:i386 is installed (after the entry exists: its maintainer scripts run i386 programs).
#
# Safe to run again. The kernel forgets binfmt_misc entries at every boot; this script makes the
# entry again each time. It fails, saying why, when any step cannot be done: the 32-bit Windows
# tests are the only run of the DLL the host loads, and must not be skipped in silence.
set -euo pipefail
cd "$(dirname "$0")/.."

qemu_folder=/usr/local/lib/quorvane-tests
qemu="$qemu_folder/qemu-i386"
binfmt=/proc/sys/fs/binfmt_misc
entry_name=qemu-i386
wine32_loader=/usr/lib/wine/wine
qemu_replaced=""

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

fail() {
  echo "install-wine32.sh: $*" >&2
  echo "install-wine32.sh: the 32-bit Windows tests (preset windows-x86) cannot run on this machine." >&2
  exit 1
}

# True when qemu-i386 at $1 is version 9 or later (7.2 works, but too slowly for Wine).
recent_qemu() {
  [ -x "$1" ] || return 1
  local major
  major=$("$1" --version 2>/dev/null | sed -n 's/^qemu-i386 version \([0-9]*\)\..*/\1/p')
  [ -n "$major" ] && [ "$major" -ge 9 ]
}

# The address of the Debian mirror this machine uses for bookworm.
bookworm_mirror() {
  local query=(indextargets --format '$(REPO_URI)' 'Release: bookworm' 'Identifier: Packages')
  # apt names only the sources whose lists it has read; a fresh machine may have none yet.
  [ -n "$(apt-get "${query[@]}" 2>/dev/null)" ] || $sudo apt-get update -qq
  apt-get "${query[@]}" 2>/dev/null | head -n 1
}

fetch_backports_qemu() {
  recent_qemu "$qemu" && return 0
  local mirror work
  mirror=$(bookworm_mirror)
  [ -n "$mirror" ] || fail "apt has no Debian bookworm source, so bookworm-backports cannot be found"
  work=$(mktemp -d)
  # A source list, package lists and cache of its own: the system's apt sources stay untouched.
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm-backports main" >"$work/sources.list"
  local apt_options=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
                     -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o APT::Sandbox::User=root)
  echo "== qemu-i386 from bookworm-backports ($mirror)"
  apt-get "${apt_options[@]}" -qq update || fail "cannot read bookworm-backports from $mirror"
  (cd "$work" && apt-get "${apt_options[@]}" -qq download qemu-user/bookworm-backports) ||
    fail "cannot download qemu-user from bookworm-backports on $mirror"
  dpkg-deb -x "$work"/qemu-user_*.deb "$work/package" || fail "cannot unpack the qemu-user package"
  $sudo install -D -m 755 "$work/package/usr/bin/qemu-i386" "$qemu"
  rm -rf "$work"
  qemu_replaced=1
  recent_qemu "$qemu" || fail "the qemu-i386 of bookworm-backports is older than version 9 or does not run"
}

# The i386 ELF header (executables and shared objects, any OS/ABI byte) goes to $qemu. Flags: P
# keeps the program's own argv[0], O hands qemu the open program, F opens qemu now, so that the
# entry works inside other mount namespaces too.
register_binfmt() {
  if [ ! -f "$binfmt/register" ]; then
    $sudo mount -t binfmt_misc binfmt_misc "$binfmt" || fail "cannot mount $binfmt"
  fi
  # The entry holds the qemu it was made with open: one that was just replaced is registered anew.
  if [ -z "$qemu_replaced" ] && [ -f "$binfmt/$entry_name" ] && grep -qx "interpreter $qemu" "$binfmt/$entry_name" &&
     grep -qx "enabled" "$binfmt/$entry_name"; then
    return 0
  fi
  # An entry of that name for another qemu (say, the system's 7.2) gives way to this one.
  [ ! -f "$binfmt/$entry_name" ] || echo -1 | $sudo tee "$binfmt/$entry_name" >/dev/null
  local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  local mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf '%s' ":$entry_name:M::$magic:$mask:$qemu:POF" | $sudo tee "$binfmt/register" >/dev/null ||
    fail "cannot register $qemu for 32-bit x86 programs in $binfmt"
}

install_wine32() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
    $sudo apt-get update -qq
  fi
  bash scripts/install-packages.sh wine32:i386 || fail "cannot install wine32:i386"
  [ -x "$wine32_loader" ] || fail "wine32:i386 is installed but $wine32_loader is missing"
  "$wine32_loader" --version >/dev/null 2>&1 || fail "$wine32_loader does not start under $qemu"
}

fetch_backports_qemu
register_binfmt
install_wine32
