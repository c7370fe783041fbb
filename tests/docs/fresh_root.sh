#!/usr/bin/env bash
# The README's first command, as the README writes it, in a fresh Debian
# root that holds only the packages the README names before it: a minbase
# root made with mmdebstrap, the packages of the README's apt-get line
# added, the source tree copied in. The command must build the programs and
# show askdate's question (with standard input at its end, askdate ends
# there). Both the packages and the command are read from README.md, so
# that the README and this test cannot drift apart.
#
#   fresh_root.sh SOURCE_DIR WORK_DIR
# Skipped (status 77) without mmdebstrap, without root (mmdebstrap's root
# mode, chroot) or without a Debian mirror, whence the packages come; a
# bounded wait (timeout) holds the making of the root and the command.
set -euo pipefail
source_dir=$1 work=$2
# mmdebstrap and chroot are in /sbin and /usr/sbin, off a user's PATH.
PATH=$PATH:/usr/sbin:/sbin
skip() {
  echo "SKIP: $*"
  exit 77
}
command -v mmdebstrap >/dev/null ||
  skip "mmdebstrap is not installed (Debian package mmdebstrap; tests/install-deps installs it)"
[ "$(id -u)" = 0 ] || skip "needs root, to make the root with mmdebstrap and run the command in it"

readme=$source_dir/README.md
# The first apt-get line of the README and the first command after it.
packages=$(sed -n 's/^    sudo apt-get install --no-install-recommends //p' "$readme" | head -n 1)
first_command=$(awk '/^    sudo apt-get install/ { seen = 1; next }
  seen && /^    [^ ]/ { sub(/^    /, ""); print; exit }' "$readme")
[ -n "$packages" ] || { echo "FAIL: no 'sudo apt-get install --no-install-recommends' line in README.md"; exit 1; }
[ -n "$first_command" ] || { echo "FAIL: no command after the apt-get line in README.md"; exit 1; }
echo "packages: $packages"
echo "command:  $first_command"

rm -rf "$work"
mkdir -p "$work/source"
root=$work/root
trap 'rm -rf "$root" "$work/source"' EXIT
tar -C "$source_dir" --exclude=./.git --exclude='./build*' --exclude='./obj-*' -cf - . |
  tar -C "$work/source" -xf -

# The hook runs the command in the new root, with /proc, /sys and /dev
# mounted by mmdebstrap, as root with a plain environment, standard input
# at its end.
cat >"$work/hook.sh" <<EOF
#!/bin/sh
set -e
cp -a "$work/source" "\$1/src"
chroot "\$1" env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin \
  HOME=/root LANG=C.UTF-8 bash -c 'cd /src && $first_command' \
  </dev/null >"$work/out" 2>"$work/err"
EOF
chmod 755 "$work/hook.sh"
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
status=0
timeout 840 mmdebstrap --quiet --variant=minbase --mode=root \
  --include="${packages// /,}" --customize-hook="$work/hook.sh" \
  "$suite" "$root" http://deb.debian.org/debian >"$work/mmdebstrap.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  if [ ! -e "$work/out" ]; then
    # The command never ran: no mirror, or a package that does not exist.
    if grep -qiE 'could not resolve|failed to fetch|temporary failure|unable to connect' "$work/mmdebstrap.log"; then
      skip "mmdebstrap could not reach the Debian mirror: $(tail -n 3 "$work/mmdebstrap.log")"
    fi
    echo "FAIL: mmdebstrap could not make the root with $packages:"
    tail -n 20 "$work/mmdebstrap.log"
    exit 1
  fi
  echo "FAIL: the README's first command failed in a fresh root with only $packages:"
  tail -n 30 "$work/err"
  exit 1
fi
# The question, in UTF-8, after the build.
if ! grep -q '日付を入力してください' "$work/out"; then
  echo "FAIL: askdate asked nothing; its output:"
  tail -n 10 "$work/out"
  tail -n 10 "$work/err"
  exit 1
fi
echo "the README's first command asks the question in a fresh root with only: $packages"
