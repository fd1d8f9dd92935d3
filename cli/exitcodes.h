// Exit codes of the disk tools' own refusals. Every end the tools take on
// their own is 0, and a file error ends with its DOS error number (2 to 101);
// these mark the few runs that cannot start at all.
#pragma once

namespace dos {

// mirkdale: the protocol file's name equals the binary file's.
inline constexpr int kExitSameFileNames = 64;
// A command line that cannot be run (an unknown long option); nothing is touched.
inline constexpr int kExitUsage = 64;
// The BIOS reports 0 heads or 0 sectors per track: nothing can be addressed.
inline constexpr int kExitZeroGeometry = 65;
// Standard output could not be written (a full disk, a closed pipe); the
// disk is never written after that.
inline constexpr int kExitScreenFailed = 74;
// An output file would replace a disk image of BIOS_DISKS; nothing is written.
inline constexpr int kExitOutputIsDisk = 73;
// BIOS_DISKS is malformed; no disk has been touched.
inline constexpr int kExitBadDiskTable = 78;

}  // namespace dos
