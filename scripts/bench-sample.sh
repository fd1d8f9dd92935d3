# Sourced (not run) by the benchmarks that time the disk tools on the sample
# disk, from the repository's root: a scratch folder, removed at exit, holding
# the sample image; BIOS_DISKS points at it (255 heads x 63 sectors), and the
# scratch folder becomes the current one. Sets $work.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scripts/make-sample.sh "$work/disk.img" >/dev/null
export BIOS_DISKS="$work/disk.img,heads=255,sectors=63"
cd "$work"
