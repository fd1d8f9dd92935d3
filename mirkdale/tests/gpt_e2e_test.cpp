// vorstal and mirkdale on GPT disks made by sgdisk and sfdisk --label gpt
// (sparse images of 1 GiB, 64 GiB and 2 TiB, 4 to 128 partitions): the save
// writes NAME.GPT before the image, bound to it; mirkdale --json lists every
// partition sfdisk --json lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "mbr/gptfile.h"
#include "mbr/imagefingerprint.h"
#include "testkit/gptdisk.h"
#include "testkit/runprogram.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using testkit::ReadAll;
// 64 bits wide because the largest disk, 2048 * kGiB, is 2^41 bytes.
constexpr uint64_t kGiB = uint64_t{1} << 30;

// One test disk: `sgdisk` chooses the tool that partitions it, and `hybrid` takes effect on the
// sgdisk path alone.
struct Disk {
  const char* name;
  uint64_t bytes;
  bool sgdisk;
  int partitions;
  bool hybrid = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the disk's name for a parameter
// instead of its raw bytes.
void PrintTo(const Disk& d, std::ostream* os) { *os << d.name; }

// The first row also serves the damage tests, whose expected text says 4 partitions. The 2 TiB
// disks have 2^32 sectors: the last sector's number still fits in 32 bits, the count does not.
const Disk kDisks[] = {
    {"sgdisk-1GiB-4", kGiB, true, 4},
    {"sgdisk-1GiB-hybrid", kGiB, true, 4, true},
    {"sfdisk-64GiB-128", 64 * kGiB, false, 128},
    {"sgdisk-2TiB-16", 2048 * kGiB, true, 16},
    {"sfdisk-2TiB-7", 2048 * kGiB, false, 7},
};

// Types and names in turn, as the partitions of a disk get them.
const char* const kTypes[][2] = {
    {"ef00", "C12A7328-F81F-11D2-BA4B-00A0C93EC93B"}, {"8300", "0FC63DAF-8483-4772-8E79-3D69D8477DE4"},
    {"8200", "0657FD6D-A4AB-43C4-84E5-0933C84B4F4F"}, {"0700", "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"},
    {"8e00", "E6D6D379-F507-44C2-A23C-238F2A3DF928"}, {"fd00", "A19D880F-05FC-4D3B-A006-743F0F84911E"},
    {"ef02", "21686148-6449-6E6F-744E-656564454649"},
};

// Makes the parameter's disk image in a scratch folder of its own for each test and runs the
// programs on it. The files they save land in the same folder, where the tests read them back.
class VorstalGptE2e : public ::testing::TestWithParam<Disk> {
 protected:
  void SetUp() override {
    // The skip returns from SetUp, and GoogleTest then leaves out the test body; a failed
    // ASSERT_TRUE below has the same effect.
    if (!testkit::HaveTools({"/usr/sbin/sgdisk", "/usr/sbin/sfdisk"})) GTEST_SKIP() << "sgdisk and sfdisk are needed";
    const Disk& d = GetParam();
    // Dividing by one more than the partitions leaves a share free for the tables and alignment.
    // For 1 GiB and 4 partitions: 2097152 / 5 = 419430, rounded down to 204 * 2048 = 417792
    // sectors, or 204 MiB each.
    const uint64_t size = d.bytes / 512 / (d.partitions + 1) / 2048 * 2048;  // sectors, on 1 MiB
    std::string error;
    if (d.sgdisk) {
      std::vector<std::string> args;
      for (int i = 1; i <= d.partitions; ++i) {
        const std::string n = std::to_string(i);
        // Start 0 leaves the choice of the start to sgdisk.
        args.push_back("-n" + n + ":0:+" + std::to_string(size) );
        // The row is i modulo 7: partition 1 gets "8300", and partition 7 wraps round to "ef00".
        args.push_back("-t" + n + ":" + kTypes[i % std::size(kTypes)][0]);
        // Odd partitions get a name with a two-byte UTF-8 character, so the JSON comparison covers
        // text beyond ASCII.
        if (i % 2) args.push_back("-c" + n + ":part " + n + " \xC3\xBC");
      }
      // Partitions 2 and 3 also get entries in the MBR, so its table holds more than the
      // protective entry.
      if (d.hybrid) args.insert(args.end(), {"-h", "2:3"});
      ASSERT_TRUE(testkit::MakeSgdiskDisk(image_, d.bytes, args, &error)) << error;
    } else {
      // One script line per partition, without a start, so sfdisk places them one after another.
      // Odd ones are named: partition 3 gets "p3", partition 4 no name field.
      std::string script;
      for (int i = 1; i <= d.partitions; ++i)
        script += "size=" + std::to_string(size) + ", type=" + kTypes[i % std::size(kTypes)][1] +
                  (i % 2 ? ", name=\"p" + std::to_string(i) + "\"" : "") + "\n";
      ASSERT_TRUE(testkit::MakeSfdiskDisk(image_, d.bytes, script, &error)) << error;
    }
  }

  e2e::RunResult Run(const std::string& program, std::vector<std::string> args) const {
    return testkit::RunOnImage(program, image_, scratch_.Path(), std::move(args));
  }

  // Must stay declared before image_, whose initializer uses it.
  testkit::ScratchFolder scratch_{"vorstal-gpt-e2e"};
  fs::path image_ = scratch_ / "disk.img";
};

TEST_P(VorstalGptE2e, SaveWritesTheGptFileBoundToTheImage) {
  const auto r = Run("vorstal", {"disk"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string line = "GUID partition table with " + std::to_string(GetParam().partitions) +
                           " partitions saved to DISK.GPT\n";
  // ends_with also fixes the order of the two lines and that nothing follows them.
  EXPECT_TRUE(r.out.ends_with("MBR saved to DISK.MBR\n" + line)) << r.out;
  const std::string image = ReadAll(scratch_ / "DISK.MBR");
  const std::string bytes = ReadAll(scratch_ / "DISK.GPT");
  const std::optional<mbr::GptFile> file = mbr::DecodeGptFile(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_TRUE(file);
  // Computed afresh from the saved image's bytes, so a GPT file bound to any other content fails
  // here.
  EXPECT_EQ(file->Fingerprint, mbr::FingerprintOf(std::vector<uint8_t>(image.begin(), image.end())));
  EXPECT_EQ(file->DiskSectors, GetParam().bytes / 512);
  const mbr::GptReading disk = testkit::ReadImageGpt(image_);
  EXPECT_EQ(file->Primary, disk.Primary);
  EXPECT_EQ(file->Backup, disk.Backup);
}

TEST_P(VorstalGptE2e, MirkdaleJsonListsEveryPartitionSfdiskLists) {
  const auto sf = testkit::RunTool("sfdisk", {"--json", image_.string()});
  ASSERT_EQ(sf.exitCode, 0) << sf.err;
  const auto r = Run("mirkdale", {"scan", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json ours = nlohmann::json::parse(r.out);
  // The lists are compared index by index, so mirkdale must also keep sfdisk's order.
  const nlohmann::json theirs = nlohmann::json::parse(sf.out)["partitiontable"]["partitions"];
  const nlohmann::json& listed = ours["gpt"]["partitions"];
  // Fatal on purpose: the loop below indexes both lists up to the length of `listed`.
  ASSERT_EQ(listed.size(), theirs.size());
  ASSERT_EQ(listed.size(), static_cast<std::size_t>(GetParam().partitions));
  for (std::size_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(listed[i]["start"], theirs[i]["start"]);
    EXPECT_EQ(listed[i]["sectors"], theirs[i]["size"]);
    EXPECT_EQ(listed[i]["type"], theirs[i]["type"]);
    EXPECT_EQ(listed[i]["guid"], theirs[i]["uuid"]);
    // A missing "name" in sfdisk's entry counts as an empty one, which mirkdale must then give.
    EXPECT_EQ(listed[i]["name"], theirs[i].value("name", ""));
    // sfdisk's node is the image's path followed by the partition number, such as disk.img3, so
    // this checks the number itself and not the position in the list.
    EXPECT_EQ(theirs[i]["node"].get<std::string>(), image_.string() + std::to_string(listed[i]["number"].get<int>()));
  }
  EXPECT_EQ(ours["gpt"]["findings"], nlohmann::json::array());  // none on the disks of sgdisk and sfdisk
}

INSTANTIATE_TEST_SUITE_P(Disks, VorstalGptE2e, ::testing::ValuesIn(kDisks),
                         [](const auto& info) {
                           // GoogleTest allows no hyphens in parameter names: "sgdisk-1GiB-4"
                           // becomes "sgdisk1GiB4". The names must stay distinct without them.
                           std::string name = info.param.name;
                           std::erase(name, '-');
                           return name;
                         });

// A suite of its own, so that its tests reuse the fixture but run on one disk instead of on each
// of kDisks.
class VorstalGptDamage : public VorstalGptE2e {};

// One copy damaged: named, the other saved; both: no GPT file, an earlier one left.
TEST_P(VorstalGptDamage, ADamagedCopyIsNamedAndTheIntactOneSaved) {
  // The backup header lies in the disk's last sector, 2097151 on 1 GiB.
  const uint64_t last = GetParam().bytes / 512 - 1;
  std::vector<uint8_t> header = testkit::ReadSectors(image_, 1, 1);
  // Byte 40 lies in the part of the header its CRC covers, while the signature stays whole: the
  // header is still recognised but its CRC no longer matches.
  header[40] ^= 1;
  testkit::WriteSectors(image_, 1, header);
  auto r = Run("vorstal", {"disk"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\nThe primary GUID partition table at sector 1 is not saved: header CRC wrong\n"
                       "GUID partition table with 4 partitions saved to DISK.GPT\n"),
            std::string::npos)
      << r.out;
  std::string bytes = ReadAll(scratch_ / "DISK.GPT");
  const auto file = mbr::DecodeGptFile(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->Primary);
  ASSERT_TRUE(file->Backup);
  EXPECT_EQ(file->Backup->HeaderLba, last);
  // mirkdale shows the finding
  r = Run("mirkdale", {"scan"});
  EXPECT_NE(r.out.find("  Error: The primary GUID partition table header at sector 1 has a wrong CRC"), std::string::npos)
      << r.out;

  // The primary is still damaged, so after this no copy is intact.
  std::vector<uint8_t> backup = testkit::ReadSectors(image_, last, 1);
  backup[40] ^= 1;
  testkit::WriteSectors(image_, last, backup);
  r = Run("vorstal", {"disk"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(r.out.ends_with("No intact copy of the GUID partition table: no GPT file saved; DISK.GPT of an earlier "
                              "save is left as it was\n"))
      << r.out;
  // `bytes` is the file of the first save; the second run must not have touched it.
  EXPECT_EQ(ReadAll(scratch_ / "DISK.GPT"), bytes);
}

// The GPT file goes first: when it cannot be written the image is not written either.
TEST_P(VorstalGptDamage, AGptFileThatCannotBeWrittenLeavesNoImage) {
  e2e::RunOptions o;
  o.args = {"disk"};
  o.env["BIOS_DISKS"] = image_.string();
  o.workDir = scratch_.Path().string();
  o.fileSizeLimit = 4096;  // the image's 520 bytes would fit, the GPT file's 33 KiB do not
  const auto r = e2e::Run(e2e::ProgramPath("vorstal"), o);
  EXPECT_NE(r.exitCode, 0) << r.out;
  // The image would fit under the limit, so its absence shows that the GPT file was tried first.
  EXPECT_FALSE(fs::exists(scratch_ / "DISK.MBR"));
  EXPECT_FALSE(fs::exists(scratch_ / "DISK.GPT"));
}

// Without the BIOS extensions the GPT cannot be read by LBA: said, and no GPT file.
TEST_P(VorstalGptDamage, WithoutExtensionsTheGptIsNamedAndNotSaved) {
  e2e::RunOptions o;
  o.args = {"disk"};
  // The suffix makes the simulated BIOS offer this disk without its extensions.
  o.env["BIOS_DISKS"] = image_.string() + ",noext";
  o.workDir = scratch_.Path().string();
  const auto r = e2e::Run(e2e::ProgramPath("vorstal"), o);
  // The missing GPT file is no error: the MBR is saved and the exit code stays 0.
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(r.out.ends_with("MBR saved to DISK.MBR\nThe disk holds a GUID partition table, which cannot be read "
                              "without the BIOS extensions and the disk's size: no GPT file saved\n"))
      << r.out;
  EXPECT_FALSE(fs::exists(scratch_ / "DISK.GPT"));
}

INSTANTIATE_TEST_SUITE_P(Disks, VorstalGptDamage, ::testing::Values(kDisks[0]),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
