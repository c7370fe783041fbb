#!/bin/sh
# Builds the guest's initramfs for the system tests: busybox, the two
# programs with the libraries and converter module they load, the time
# zones the scenarios use, the init script from contrib/, the scenarios and
# an /init that runs the one named on the kernel command line.
#
#   make_initramfs.sh OUTPUT ASKDATE ASKTIME TIME_SERVICE RTC_EDGE SOURCE_DIR
set -eu
output=$1 askdate=$2 asktime=$3 time_service=$4 rtc_edge=$5 source=$6

busybox=
for candidate in /bin/busybox /usr/bin/busybox; do
  [ -x "$candidate" ] && busybox=$candidate && break
done
[ -n "$busybox" ] || { echo "busybox missing: apt-get install busybox-static" >&2; exit 77; }

root=$(mktemp -d "${TMPDIR:-/tmp}/askdate-initramfs-XXXXXX")
trap 'rm -rf "$root"' EXIT
chmod 755 "$root"

mkdir -p "$root/bin" "$root/usr/bin" "$root/etc/init.d" "$root/proc" \
  "$root/sys" "$root/dev" "$root/tmp" "$root/root" "$root/scenarios"
cp "$busybox" "$root/bin/busybox"
cp "$askdate" "$asktime" "$time_service" "$rtc_edge" "$root/usr/bin/"

# Each library where the dynamic linker looks for it.
copy_libraries() {
  ldd "$1" 2>/dev/null | awk '/=> \// {print $3} /^\t\/[^ ]* \(/ {print $1}' |
    while read -r library; do
      mkdir -p "$root$(dirname "$library")"
      cp -L "$library" "$root$library"
    done
}
for program in "$busybox" "$askdate" "$asktime" "$time_service" "$rtc_edge"; do
  copy_libraries "$program"
done

# iconv loads its converter at run time: ldd does not list it.
gconv=$(dirname "$(find /usr/lib /usr/lib64 /lib -name gconv-modules.cache -path '*gconv*' 2>/dev/null | head -n 1)")
if [ -f "$gconv/CP932.so" ]; then
  mkdir -p "$root$gconv"
  cp "$gconv/gconv-modules.cache" "$gconv/CP932.so" "$root$gconv/"
  copy_libraries "$gconv/CP932.so"
fi

for zone in UTC Europe/Berlin Asia/Tokyo; do
  mkdir -p "$root/usr/share/zoneinfo/$(dirname "$zone")"
  cp -L "/usr/share/zoneinfo/$zone" "$root/usr/share/zoneinfo/$zone"
done

cp "$source/../../contrib/askdate.init" "$root/etc/init.d/askdate"
cp "$source/init" "$root/init"
cp "$source"/scenarios/*.sh "$root/scenarios/"
chmod 755 "$root/init" "$root/etc/init.d/askdate"
echo 'root:x:0:0:root:/root:/bin/sh' >"$root/etc/passwd"
echo 'user:x:1000:1000:user:/tmp:/bin/sh' >>"$root/etc/passwd"
echo 'root:x:0:' >"$root/etc/group"
echo 'user:x:1000:' >>"$root/etc/group"

(cd "$root" && find . | LC_ALL=C sort | "$busybox" cpio -o -H newc 2>/dev/null) |
  gzip -1 >"$output.part"
mv "$output.part" "$output"
