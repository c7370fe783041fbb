#!/bin/sh
# Builds the guest for the boot under systemd: a Debian root made with
# mmdebstrap (minbase, systemd-sysv, udev, tzdata, systemd-timesyncd,
# plymouth) holding the two programs and the package's unit, enabled, in an
# ext4 image; the same root with plymouth removed in a second image; and a
# small initramfs that loads the kernel modules for the disk and hands over
# to systemd.
#
#   make_guest.sh WORK_DIR KERNEL_DEB ASKDATE ASKTIME RTC_EDGE SOURCE_DIR
# Leaves WORK_DIR/root.img (plymouth installed), WORK_DIR/root-plain.img
# (no plymouth) and WORK_DIR/initramfs.gz.
set -eu
work=$1 kernel_deb=$2 askdate=$3 asktime=$4 rtc_edge=$5 source=$6
# mkfs.ext4 is in /sbin, where a user's PATH does not look.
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
# --one-file-system: never into a mount left in the root (its /proc).
rm -rf --one-file-system "$root" "$work/root.img" "$work/root-plain.img" "$work/initramfs.gz"
trap 'rm -rf --one-file-system "$root" "$work/initrd" "$work/lib"' EXIT

suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
if ! mmdebstrap --quiet --variant=minbase --include=systemd-sysv,udev,tzdata,systemd-timesyncd,plymouth \
  --mode=root "$suite" "$root" http://deb.debian.org/debian; then
  echo "mmdebstrap could not make the guest root (no Debian mirror?)" >&2
  exit 77
fi
install -m 755 "$askdate" "$asktime" "$root/usr/bin/"
install -m 755 "$rtc_edge" "$root/usr/local/bin/"
install -m 644 "$source/../../../contrib/askdate.service" "$root/etc/systemd/system/"
install -D -m 755 "$source/../../../contrib/askdate-boot" "$root/usr/libexec/askdate/askdate-boot"
install -m 644 "$source/askdate-check.service" "$root/etc/systemd/system/"
install -m 755 "$source/check.sh" "$root/usr/local/sbin/askdate-check"
install -m 644 "$source/askdate-noise.service" "$root/etc/systemd/system/"
install -m 755 "$source/noise.sh" "$root/usr/local/sbin/askdate-noise"
install -m 644 "$source/askdate-load.service" "$root/etc/systemd/system/"
install -m 755 "$source/load.sh" "$root/usr/local/sbin/askdate-load"
ln -sf ../askdate.service "$root/etc/systemd/system/sysinit.target.wants/askdate.service" 2>/dev/null ||
  { mkdir -p "$root/etc/systemd/system/sysinit.target.wants" &&
    ln -sf ../askdate.service "$root/etc/systemd/system/sysinit.target.wants/askdate.service"; }
ln -sf ../askdate-noise.service "$root/etc/systemd/system/sysinit.target.wants/askdate-noise.service"
ln -sf ../askdate-load.service "$root/etc/systemd/system/sysinit.target.wants/askdate-load.service"
mkdir -p "$root/etc/systemd/system/multi-user.target.wants"
ln -sf ../askdate-check.service "$root/etc/systemd/system/multi-user.target.wants/askdate-check.service"
# Nothing else on the serial console.
for unit in serial-getty@ttyS0.service getty@tty1.service console-getty.service; do
  ln -sf /dev/null "$root/etc/systemd/system/$unit"
done
echo askdate-guest >"$root/etc/hostname"
# systemd-timesyncd's saved timestamp, later than the answer the test gives:
# at its start it would move the clock forward to it.
timesync=$root/var/lib/systemd/timesync
mkdir -p "$timesync"
touch -d 2035-01-01T00:00:00Z "$timesync/clock"
owner=$(awk -F: '$1 == "systemd-timesync" {print $3 ":" $4}' "$root/etc/passwd")
[ -z "$owner" ] || chown "$owner" "$timesync" "$timesync/clock"
mkfs.ext4 -q -F -d "$root" "$work/root.img" 1G
# The same machine without plymouth, as a boot without a splash has it.
chroot "$root" dpkg --purge --force-depends plymouth >/dev/null
[ ! -e "$root/usr/bin/plymouth" ] || { echo "plymouth still in the plain root" >&2; exit 1; }
mkfs.ext4 -q -F -d "$root" "$work/root-plain.img" 1G

# The initramfs that loads the disk's modules and switches to the disk.
sh "$(dirname "$0")/../make_disk_initramfs.sh" "$work" "$kernel_deb"
