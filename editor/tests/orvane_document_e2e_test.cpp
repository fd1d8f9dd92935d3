// The document on a real disk's files: a 1 GiB disk made by sfdisk with four
// logical partitions and their file systems, saved by vorstal (BIOS_DISKS
// names the image, never a disk of this machine); edited in the document
// (partition 6 retyped, one added in the extended partition's free room,
// partition 5 removed), saved, restored by vorstal; the table is what sfdisk
// makes of the same edits and the untouched file systems pass fsck -n. And
// the sfdisk scripts of the whole table, through the real sfdisk.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>

#include "editor/editordocument.h"
#include "testkit/runprogram.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using testkit::ReadAll;
using e2e::RunSystemTool;

struct Part {
  uint64_t start, sectors;
  const char* fs;  // the file system made on it
};

// 100 MiB each, 1 MiB between them (their EBRs); 296 MiB of the extended
// partition left after them, and the disk after it.
const Part kLogical[] = {{208896, 204800, "ext4"}, {415744, 204800, "fat"}, {622592, 204800, "ext4"},
                         {829440, 204800, "fat"}};
constexpr uint64_t kDiskSectors = 2097152;  // 1 GiB

// The lines that say what the table is: no device names, no label id (an
// import leaves the image's disk signature as it is).
std::vector<std::string> TableLines(const std::string& dump) {
  std::vector<std::string> lines;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.starts_with("device:") || line.starts_with("label-id:")) continue;
    lines.push_back(std::regex_replace(line, std::regex("^\\S+\\s*:\\s*(?=start=)"), ""));
  }
  return lines;
}

std::string Lines(const std::vector<mbr::Finding>& findings) {
  std::string text;
  for (const mbr::Finding& f : findings) text += mbr::FindingLine(f) + "\n";
  return text;
}

class DocumentE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::HaveTools({"/usr/sbin/sfdisk", "/usr/sbin/mkfs.ext4", "/usr/sbin/mkfs.fat"}))
      GTEST_SKIP() << "sfdisk or mkfs is missing";
  }

  void Blank(const fs::path& image) const {
    std::ofstream(image).close();
    fs::resize_file(image, kDiskSectors * 512);
  }

  void MakeDisk() {
    Blank(image_);
    std::string script = "label: dos\nlabel-id: 0x0dec0ded\nunit: sectors\n"
                         "start=2048, size=204800, type=83\nstart=206848, size=1433600, type=5\n";
    for (const Part& p : kLogical)
      script += "start=" + std::to_string(p.start) + ", size=" + std::to_string(p.sectors) +
                (std::string(p.fs) == "fat" ? ", type=6\n" : ", type=83\n");
    const auto r = RunSystemTool("sfdisk", {"--quiet", "--no-reread", image_.string()}, script);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const Part& p : kLogical) {
      const auto m = std::string(p.fs) == "ext4"
                         ? RunSystemTool("mkfs.ext4", {"-q", "-F", "-E", "offset=" + std::to_string(p.start * 512),
                                                 image_.string(), std::to_string(p.sectors / 2) + "k"})
                         : RunSystemTool("mkfs.fat", {"-F", "16", "--offset=" + std::to_string(p.start), image_.string(),
                                                std::to_string(p.sectors / 2)});
      ASSERT_EQ(m.exitCode, 0) << m.out << m.err;
    }
  }

  std::string Dump(const fs::path& image) const {
    const auto r = RunSystemTool("sfdisk", {"--dump", image.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }

  void Sfdisk(const fs::path& image, std::vector<std::string> args, const std::string& input = "") const {
    args.insert(args.begin(), {"--quiet", "--no-reread"});
    args.push_back(image.string());
    const auto r = RunSystemTool("sfdisk", args, input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  e2e::RunResult Vorstal(std::vector<std::string> args, const std::string& keys = "") const {
    e2e::RunOptions o;
    o.args = std::move(args);
    o.env["BIOS_DISKS"] = image_.string();  // never the machine's own disks
    o.stdinBytes = keys;
    o.workDir = dir_.string();
    return e2e::Run(e2e::ProgramPath("vorstal"), o);
  }

  void ExpectFileSystemPasses(const Part& p) const {
    const fs::path copy = dir_ / "partition.img";
    {
      std::ofstream out(copy, std::ios::binary | std::ios::trunc);
      const std::string sectors = ReadAll(image_).substr(p.start * 512, p.sectors * 512);
      out.write(sectors.data(), static_cast<std::streamsize>(sectors.size()));
    }
    const auto r = RunSystemTool(std::string("fsck.") + p.fs, {"-n", copy.string()});
    EXPECT_EQ(r.exitCode, 0) << "at sector " << p.start << ": " << r.out << r.err;
    fs::remove(copy);
  }

  testkit::ScratchFolder scratch_{"orvane-document-e2e"};
  fs::path dir_ = scratch_.Path();
  fs::path image_ = dir_ / "disk.img";
};

TEST_F(DocumentE2e, EditedLogicalPartitionsAreRestoredAsSfdiskMakesThem) {
  MakeDisk();
  ASSERT_EQ(Vorstal({"disk0"}).exitCode, 0);
  ASSERT_TRUE(fs::exists(dir_ / "DISK0.EBR"));
  // The same edits by sfdisk on a copy: what the table must be.
  const fs::path expected = dir_ / "expected.img";
  fs::copy_file(image_, expected);

  EditorDocument doc;
  ASSERT_TRUE(doc.Load((dir_ / "DISK0.MBR").string()));
  ASSERT_EQ(doc.RowCount(), 8);
  // sfdisk's CHS bytes are for 255 x 63, the BIOS's geometry is another: notes, no errors.
  ASSERT_FALSE(doc.HasErrors());
  // 6 retyped (FAT 16 with LBA), as the panel's "Update table" does.
  const auto x = SectorsToChs(kLogical[1].start, kLogical[1].sectors, doc.PanelGeometryOf());
  ASSERT_TRUE(x);
  ASSERT_EQ(doc.UpdateRow(6, RowEdit{false, *x, 0x0E, static_cast<int64_t>(kLogical[1].start),
                                     static_cast<int64_t>(kLogical[1].sectors)}),
            EditOutcome::Done);
  ASSERT_EQ(RunSystemTool("sfdisk", {"--quiet", "--no-reread", "--part-type", expected.string(), "6", "e"}).exitCode, 0);
  // One added in the free room, 1 MiB after its EBR, to the extended partition's end.
  ASSERT_EQ(doc.AddLogical(), 9);
  const mbr::PartitionEntry added = mbr::PartitionEntry::FromBytes(doc.Row(9).Raw);
  EXPECT_EQ(added.StartLba, kLogical[3].start + kLogical[3].sectors + 2048);
  EXPECT_EQ(uint64_t{added.StartLba} + added.SectorCount, 206848u + 1433600u);
  Sfdisk(expected, {"--append"},
         "start=" + std::to_string(added.StartLba) + ", size=" + std::to_string(added.SectorCount) + ", type=83\n");
  // 5 removed.
  doc.RemoveLogical(5);
  ASSERT_EQ(RunSystemTool("sfdisk", {"--quiet", "--no-reread", "--delete", expected.string(), "5"}).exitCode, 0);
  ASSERT_EQ(doc.RowCount(), 8);
  EXPECT_FALSE(doc.HasErrors());
  doc.SaveAs(doc.FileName());

  const auto r = Vorstal({"disk0", "/restore"}, "y");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("4 logical partitions restored from DISK0.EBR"), std::string::npos) << r.out;
  EXPECT_EQ(TableLines(Dump(image_)), TableLines(Dump(expected)));
  for (const Part& p : {kLogical[1], kLogical[2], kLogical[3]}) ExpectFileSystemPasses(p);
}

TEST_F(DocumentE2e, SfdiskScriptsRoundTripTheWholeTable) {
  MakeDisk();
  const std::string dump = Dump(image_);
  ASSERT_EQ(Vorstal({"disk0"}).exitCode, 0);

  // The export lists every partition that sfdisk --dump lists, and sfdisk
  // makes the same table of it on a blank copy.
  EditorDocument doc;
  ASSERT_TRUE(doc.Load((dir_ / "DISK0.MBR").string()));
  const fs::path copy = dir_ / "copy.img";
  Blank(copy);
  Sfdisk(copy, {}, doc.SfdiskScriptText());
  EXPECT_EQ(TableLines(Dump(copy)), TableLines(dump));

  // sfdisk --dump, imported into the image of a blank disk, exported: sfdisk
  // makes the same table of it again.
  Blank(image_);
  ASSERT_EQ(Vorstal({"blank"}).exitCode, 0);
  EditorDocument blank;
  ASSERT_TRUE(blank.Load((dir_ / "BLANK.MBR").string()));
  ASSERT_EQ(blank.RowCount(), 4);
  ASSERT_TRUE(blank.ImportSfdiskScript(dump).Taken());
  EXPECT_EQ(blank.RowCount(), 8);
  // The blank disk's sector has no boot signature, which sfdisk writes and
  // the editor leaves as it is: the one error.
  ASSERT_EQ(blank.Findings().size(), 1u) << Lines(blank.Findings());
  EXPECT_EQ(blank.Findings()[0].Kind, mbr::FindingKind::NoSignature);
  const fs::path again = dir_ / "again.img";
  Blank(again);
  Sfdisk(again, {}, blank.SfdiskScriptText());
  EXPECT_EQ(TableLines(Dump(again)), TableLines(dump));
}

}  // namespace
