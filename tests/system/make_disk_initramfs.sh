#!/bin/sh
# Makes the initramfs of the guests that boot from a disk: busybox, the
# modules for a virtio disk and ext4 out of the kernel package, and an /init
# that loads them, mounts /dev/vda and hands over to its systemd.
#
#   make_disk_initramfs.sh WORK_DIR KERNEL_DEB
# Leaves WORK_DIR/initramfs.gz (and the kernel's modules in WORK_DIR/lib).
set -eu
work=$1 kernel_deb=$2
initrd=$work/initrd
rm -rf "$initrd"
mkdir -p "$initrd/bin" "$initrd/modules" "$initrd/newroot" "$initrd/dev" "$initrd/proc" "$initrd/sys"
cp "$(command -v busybox)" "$initrd/bin/busybox"
modules="virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci
  virtio_blk crc16 mbcache jbd2 crc32c_generic ext4"
dpkg-deb --fsys-tarfile "$kernel_deb" | (cd "$work" && tar -x --wildcards './lib/modules/*')
for module in $modules; do
  find "$work/lib/modules" -name "$module.ko" -exec cp {} "$initrd/modules/" \;
done
{
  echo '#!/bin/busybox sh'
  echo '/bin/busybox mount -t devtmpfs dev /dev'
  echo '/bin/busybox mount -t proc proc /proc'
  for module in $modules; do
    echo "/bin/busybox insmod /modules/$module.ko"
  done
  echo 'for i in 1 2 3 4 5 6 7 8 9 10; do [ -b /dev/vda ] && break; /bin/busybox sleep 0.5; done'
  echo '/bin/busybox mount -t ext4 /dev/vda /newroot || exec /bin/busybox sh'
  echo '/bin/busybox umount /proc'
  echo '/bin/busybox mount --move /dev /newroot/dev'
  echo 'exec /bin/busybox switch_root /newroot /lib/systemd/systemd'
} >"$initrd/init"
chmod 755 "$initrd/init"
(cd "$initrd" && find . | busybox cpio -o -H newc 2>/dev/null) | gzip -1 >"$work/initramfs.gz"
