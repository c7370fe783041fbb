#!/bin/sh
# Builds the guest for the boot on the PC's own screen: a Debian root made
# with mmdebstrap (minbase, systemd-sysv, udev, kbd) holding the two
# programs and the package's unit, enabled, with no console but the
# virtual terminal; units that save the console's font and Unicode map
# before the questions and compare them after, reporting on the serial
# line (which is no console); and the initramfs that loads the disk's
# modules and hands over to systemd.
#
#   make_guest.sh WORK_DIR KERNEL_DEB ASKDATE ASKTIME SOURCE_DIR [KIND]
# KIND "text" (the default) leaves the console on VGA text mode (vgacon);
# "framebuffer" installs the kernel's modules, so that udev loads bochs-drm
# and the console moves to its framebuffer (fbcon); "plymouth" is that and
# the boot splash; "killed" is "text" with a unit that kills the boot helper
# with SIGKILL during the first question. Leaves WORK_DIR/root.img and
# WORK_DIR/initramfs.gz.
set -eu
work=$1 kernel_deb=$2 askdate=$3 asktime=$4 source=$5 kind=${6:-text}
PATH=$PATH:/usr/sbin:/sbin
for entry in mmdebstrap:mmdebstrap mkfs.ext4:e2fsprogs busybox:busybox-static; do
  tool=${entry%%:*}
  command -v "$tool" >/dev/null || {
    echo "$tool is not installed (Debian package ${entry#*:}; tests/install-deps installs it)" >&2
    exit 77
  }
done
[ "$(id -u)" = 0 ] || {
  echo "needs root: mmdebstrap makes the guest's root as root (--mode=root)" >&2
  exit 77
}
[ -s "$kernel_deb" ] || { echo "kernel package missing ($kernel_deb)" >&2; exit 77; }
mkdir -p "$work"
root=$work/root
rm -rf "$root" "$work/root.img" "$work/initramfs.gz"
trap 'rm -rf "$root" "$work/initrd" "$work/lib"' EXIT

suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
packages=systemd-sysv,udev,kbd
case $kind in text | killed) ;; *) packages=$packages,kmod ;; esac
[ "$kind" != plymouth ] || packages=$packages,plymouth
if ! mmdebstrap --quiet --variant=minbase --include=$packages \
  --mode=root "$suite" "$root" http://deb.debian.org/debian; then
  echo "mmdebstrap could not make the guest root (no Debian mirror?)" >&2
  exit 77
fi
# The modules (not the kernel itself, which QEMU loads): bochs-drm among
# them, which udev loads for the standard VGA.
if [ "$kind" = framebuffer ] || [ "$kind" = plymouth ]; then
  dpkg-deb --fsys-tarfile "$kernel_deb" | (cd "$root" && tar -x --wildcards './lib/modules/*')
  chroot "$root" depmod -a "$(ls "$root/lib/modules")"
fi
contrib=$source/../../../contrib
install -m 755 "$askdate" "$asktime" "$root/usr/bin/"
install -m 644 "$contrib/askdate.service" "$root/etc/systemd/system/"
install -D -m 755 "$contrib/askdate-boot" "$root/usr/libexec/askdate/askdate-boot"
install -m 644 "$source/askdate-font-before.service" \
  "$source/askdate-font-after.service" "$root/etc/systemd/system/"
install -m 755 "$source/font.sh" "$root/usr/local/sbin/askdate-font"
mkdir -p "$root/etc/systemd/system/sysinit.target.wants" \
  "$root/etc/systemd/system/multi-user.target.wants"
for unit in askdate.service askdate-font-before.service; do
  ln -sf ../$unit "$root/etc/systemd/system/sysinit.target.wants/$unit"
done
if [ "$kind" = killed ]; then
  install -m 644 "$source/askdate-kill.service" "$root/etc/systemd/system/"
  install -m 755 "$source/kill.sh" "$root/usr/local/sbin/askdate-kill"
  ln -sf ../askdate-kill.service \
    "$root/etc/systemd/system/sysinit.target.wants/askdate-kill.service"
fi
ln -sf ../askdate-font-after.service \
  "$root/etc/systemd/system/multi-user.target.wants/askdate-font-after.service"
# Nothing else on the screen: no login prompt.
for unit in getty@tty1.service serial-getty@ttyS0.service console-getty.service; do
  ln -sf /dev/null "$root/etc/systemd/system/$unit"
done
echo askdate-guest >"$root/etc/hostname"
mkfs.ext4 -q -F -d "$root" "$work/root.img" 2G

# The initramfs that loads the disk's modules and switches to the disk.
sh "$(dirname "$0")/../make_disk_initramfs.sh" "$work" "$kernel_deb"
