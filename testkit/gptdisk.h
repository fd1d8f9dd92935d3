// GPT disks for tests: sparse images partitioned by sgdisk or by
// sfdisk --label gpt (the real peers), read back as the codec reads a disk,
// and patched where a test wants a fault (the CRCs made right again).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mbr/gpt.h"
#include "mbr/mbrimage.h"
#include "testkit/runprogram.h"

namespace testkit {

// A disk tool by name, in the folders Debian puts them.
inline std::string ToolPath(const std::string& name) {
  for (const char* dir : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
    const std::string p = std::string(dir) + "/" + name;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return name;
}

inline e2e::RunResult RunTool(const std::string& name, std::vector<std::string> args, const std::string& input = "") {
  e2e::RunOptions o;
  o.args = std::move(args);
  o.stdinBytes = input;
  o.timeoutMs = 120000;
  return e2e::Run(ToolPath(name), o);
}

// A built program run in `workDir` on the image as BIOS disk 0, never the machine's own disks.
inline e2e::RunResult RunOnImage(const std::string& program, const std::filesystem::path& image,
                                 const std::filesystem::path& workDir, std::vector<std::string> args) {
  e2e::RunOptions o;
  o.args = std::move(args);
  o.env["BIOS_DISKS"] = image.string();
  o.workDir = workDir.string();
  o.timeoutMs = 60000;
  return e2e::Run(e2e::ProgramPath(program), o);
}

// A sparse image of `bytes`, partitioned by sgdisk with `args` (such as
// "-n1:0:+1M"); false when sgdisk failed, its output in `error`.
inline bool MakeSgdiskDisk(const std::filesystem::path& image, uint64_t bytes, std::vector<std::string> args,
                           std::string* error = nullptr) {
  std::ofstream(image).close();
  std::filesystem::resize_file(image, bytes);
  args.push_back(image.string());
  const e2e::RunResult r = RunTool("sgdisk", std::move(args));
  if (error) *error = r.out + r.err;
  return r.exitCode == 0;
}

// The same with an sfdisk script (its "label: gpt" line added).
inline bool MakeSfdiskDisk(const std::filesystem::path& image, uint64_t bytes, const std::string& script,
                           std::string* error = nullptr) {
  std::ofstream(image).close();
  std::filesystem::resize_file(image, bytes);
  const e2e::RunResult r = RunTool("sfdisk", {"--quiet", "--no-reread", image.string()}, "label: gpt\n" + script);
  if (error) *error = r.out + r.err;
  return r.exitCode == 0;
}

inline uint64_t SectorsOf(const std::filesystem::path& image) { return std::filesystem::file_size(image) / 512; }

inline std::vector<uint8_t> ReadSectors(const std::filesystem::path& image, uint64_t lba, uint64_t count) {
  std::vector<uint8_t> bytes(count * 512);
  std::ifstream f(image, std::ios::binary);
  f.seekg(static_cast<std::streamoff>(lba * 512));
  f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

inline void WriteSectors(const std::filesystem::path& image, uint64_t lba, const std::vector<uint8_t>& bytes) {
  std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(lba * 512));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Both copies of the image's GPT as the codec reads a disk.
inline mbr::GptReading ReadImageGpt(const std::filesystem::path& image) {
  const auto read = [&](uint64_t lba, uint32_t count, uint8_t* out) {
    const std::vector<uint8_t> bytes = ReadSectors(image, lba, count);
    std::copy(bytes.begin(), bytes.end(), out);
    return lba + count <= SectorsOf(image);
  };
  return mbr::ReadGpt(read, SectorsOf(image), 512);
}

// A copy's array CRC and header CRC made right after a patch of its bytes.
inline void ResealCopy(mbr::GptCopy& copy) {
  const mbr::GptHeader h = *mbr::DecodeGptHeader(copy.Header);
  mbr::PutLe32(&copy.Header[88], mbr::Crc32(std::span(copy.Entries).first(mbr::GptEntryBytes(h))));
  mbr::SealGptHeader(copy.Header);
}

inline void WriteCopy(const std::filesystem::path& image, const mbr::GptCopy& copy) {
  WriteSectors(image, copy.EntriesLba, copy.Entries);
  WriteSectors(image, copy.HeaderLba, copy.Header);
}

}  // namespace testkit
