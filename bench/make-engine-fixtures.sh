#!/usr/bin/env bash
# Makes the fixtures of the engine's copy with everything `rsync -aHAXS` keeps, under DIR
# (default ./bench-fixtures), from the tree20kx fixture made there before:
#   treehaxs  tree20kx plus hard links (every tenth file has a second name, every hundredth
#             one in another folder), POSIX ACLs (every twentieth file, a default ACL on every
#             twentieth folder) and 20 sparse files of 64 MiB with 64 KiB of data each;
#   sparse1g  one file of 1 GiB with 1 MiB of data in its middle.
# Needs setfacl (package acl). Compare with:
#   velmordian-bench engine-copy DIR/treehaxs OUT/ --no-progress   against   rsync -aHAXS DIR/treehaxs OUT/
#   velmordian-bench engine-copy DIR/sparse1g OUT/ --no-progress   against   cp --sparse=always DIR/sparse1g OUT/
set -eu
FX=${1:-./bench-fixtures}
[ -f "$FX/tree20kx/.done" ] || { echo "make tree20kx first (the shared fixture script)" >&2; exit 1; }
d="$FX/treehaxs"
if [ ! -f "$d/.done" ]; then
  rm -rf "$d"; cp -a "$FX/tree20kx" "$d"; rm -f "$d/.done"
  i=0
  for f in "$d"/d*/s*/f0.bin; do
    i=$((i + 1))
    ln "$f" "${f%.bin}.second"
    [ $((i % 10)) -eq 0 ] && ln "$f" "$d/d00/s0000/elsewhere-$i"
    [ $((i % 2)) -eq 0 ] && setfacl -m u:65534:r--,g:65534:--- "${f%/f0.bin}/f1.bin"
    [ $((i % 20)) -eq 0 ] && setfacl -d -m u:65534:rwx "${f%/f0.bin}"
  done
  for n in $(seq 1 20); do
    f="$d/d$(printf %02d $((n - 1)))/sparse$n.img"
    truncate -s 64M "$f"
    head -c 65536 /dev/urandom | dd of="$f" bs=64K seek=$((n * 7 % 1000)) conv=notrunc status=none
  done
  touch "$d/.done"
fi
f="$FX/sparse1g"
if [ ! -s "$f" ]; then
  truncate -s 1G "$f"
  head -c 1048576 /dev/urandom | dd of="$f" bs=1M seek=512 conv=notrunc status=none
fi
echo "$FX"
