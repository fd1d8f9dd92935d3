// mirkdale --json as a script reads it: one document on standard output,
// valid for python3 -m json.tool, for the sample disk, a GPT disk and a disk
// that cannot be read, with the sample's partitions as sfdisk --json sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "scan/tests/scantables.h"
#include "testkit/runprogram.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testkit::ReadAll;

bool HaveTools() {
  return testkit::HaveTools({"/usr/sbin/sfdisk", "/usr/sbin/mkfs.fat", "/usr/bin/mformat", "/usr/bin/python3"});
}

using Extent = std::tuple<uint64_t, uint64_t, unsigned>;  // start, sectors, type

class MirkdaleJsonE2e : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTools()) GTEST_SKIP() << "sfdisk, dosfstools, mtools and python3 are needed";
    dir_ = scratch_.Path();
    image_ = dir_ / "disk.img";
  }

  e2e::RunResult Mirkdale(std::vector<std::string> args, const std::string& disks) {
    e2e::RunOptions o;
    o.args = std::move(args);
    o.env["BIOS_DISKS"] = disks;  // never the machine's own disks
    o.workDir = dir_.string();
    return e2e::Run(e2e::ProgramPath("mirkdale"), o);
  }

  // python3 -m json.tool takes the text as one JSON document.
  static bool ValidForPython(const std::string& text) {
    e2e::RunOptions o;
    o.args = {"-m", "json.tool"};
    o.stdinBytes = text;
    const auto r = e2e::Run("/usr/bin/python3", o);
    EXPECT_EQ(r.err, "");
    return r.exitCode == 0;
  }

  static json Parse(const std::string& text) {
    json doc = json::parse(text, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << text;
    return doc;
  }

  testkit::ScratchFolder scratch_{"mirkdale-json"};
  fs::path dir_;
  fs::path image_;
};

}  // namespace

// The primary entries of the MBR and the logical partitions of the walked
// chain, absolute, equal sfdisk's; the files are what they are without --json.
TEST_F(MirkdaleJsonE2e, SampleDiskAsSfdiskSeesIt) {
  e2e::RunOptions make;
  make.args = {(fs::path(MBR_SOURCE_DIR) / "scripts/make-sample.sh").string(), image_.string()};
  ASSERT_EQ(e2e::Run("/bin/bash", make).exitCode, 0);
  const std::string disks = image_.string() + ",heads=255,sectors=63";

  auto r = Mirkdale({"text", "/p"}, disks);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Mirkdale({"doc", "/p", "--json"}, disks);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(ValidForPython(r.out)) << r.out;
  EXPECT_EQ(ReadAll(dir_ / "DOC.TXT"), ReadAll(dir_ / "TEXT.TXT"));
  EXPECT_EQ(ReadAll(dir_ / "DOC.BIN"), ReadAll(dir_ / "TEXT.BIN"));

  const json doc = Parse(r.out);
  EXPECT_EQ(doc["program"], "mirkdale");
  EXPECT_EQ(doc["version"], "2.0.0.0");
  EXPECT_EQ(doc["files"]["protocol"], "DOC.TXT");
  EXPECT_EQ(doc["geometry"]["logical"], (json{{"cylinders", 16}, {"heads", 255}, {"sectors_per_track", 63}}));
  EXPECT_EQ(doc["geometry"]["total_sectors"], 257040);
  ASSERT_EQ(doc["scan"].size(), 2u);
  EXPECT_EQ(doc["scan"][0]["found"], "fat");
  EXPECT_EQ(doc["scan"][0]["boot_sector"]["volume_label"], "SAMPLE     ");
  EXPECT_EQ(doc["scan"][1]["found"], "extended");
  EXPECT_EQ(doc["scan"][1]["chain"]["end"], "complete");
  EXPECT_EQ(doc["read_errors"], json::array());

  std::set<Extent> ours;
  for (const json& e : doc["mbr"]["entries"])
    if (e["type"] != 0) ours.emplace(e["start"], e["sectors"], e["type"]);
  for (const json& step : doc["scan"]) {
    if (!step.contains("chain")) continue;
    for (const json& p : step["chain"]["partitions"])
      if (!p["link"]) ours.emplace(p["start"], p["sectors"], p["type"]);
  }

  e2e::RunOptions o;
  o.args = {"--json", image_.string()};
  const auto sfdisk = e2e::Run("/usr/sbin/sfdisk", o);
  ASSERT_EQ(sfdisk.exitCode, 0) << sfdisk.err;
  std::set<Extent> theirs;
  const json table = Parse(sfdisk.out);
  for (const json& p : table["partitiontable"]["partitions"])
    theirs.emplace(p["start"], p["size"], std::stoul(p["type"].get<std::string>(), nullptr, 16));
  EXPECT_EQ(theirs.size(), 4u);
  EXPECT_EQ(ours, theirs);

  // with /r the search's result is a member of its own
  r = Mirkdale({"doc", "--json", "--recover"}, disks);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json recovered = Parse(r.out);
  EXPECT_EQ(recovered["files"]["recovered_image"], "DOC.MBR");
  EXPECT_EQ(recovered["recovery"]["entries"], 2);
  EXPECT_EQ(recovered["recovery"]["partitions"][0]["recognised"], "FAT16");
  EXPECT_EQ(recovered["recovery"]["partitions"][0]["in_mbr"], true);
  EXPECT_EQ(recovered["recovery"]["partitions"][1]["logical"].size(), 2u);
  EXPECT_EQ(recovered["recovery"]["stale"], json::array());
  EXPECT_EQ(recovered["recovery"]["total_sectors"], fs::file_size(image_) / 512);
}

// A GPT disk: its protective MBR entry, and no boot sector where the scan looks.
TEST_F(MirkdaleJsonE2e, GptDisk) {
  std::ofstream(image_).close();
  fs::resize_file(image_, 64 << 20);
  e2e::RunOptions o;
  o.args = {"-q", image_.string()};
  o.stdinBytes = "label: gpt\nstart=2048, size=40960, type=L\nstart=43008, size=40960, type=L\n";
  ASSERT_EQ(e2e::Run("/usr/sbin/sfdisk", o).exitCode, 0);
  const auto r = Mirkdale({"--json", "/r"}, image_.string());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(ValidForPython(r.out)) << r.out;
  const json doc = Parse(r.out);
  EXPECT_EQ(doc["mbr"]["signature"], true);
  EXPECT_EQ(doc["mbr"]["entries"][0]["type"], 0xEE);
  EXPECT_EQ(doc["mbr"]["entries"][0]["start"], 1);
  EXPECT_EQ(doc["scan"][0]["found"], "no_boot_sector");
  EXPECT_EQ(doc["recovery"]["partitions"], json::array());
  EXPECT_EQ(doc["recovery"]["image_written"], false);
  // The table check names the GUID partition table behind the protective entry.
  EXPECT_EQ(doc["check"]["disk_sectors"], 64 << 11);
  ASSERT_EQ(doc["check"]["findings"].size(), 1u) << doc["check"];
  EXPECT_EQ(doc["check"]["findings"][0]["severity"], "note");
  EXPECT_EQ(doc["check"]["findings"][0]["entries"], json::array({1}));
  EXPECT_NE(doc["check"]["findings"][0]["text"].get<std::string>().find("GUID partition table"), std::string::npos);
}

// A disk that cannot be opened, and an empty one: still one valid document.
TEST_F(MirkdaleJsonE2e, UnreadableAndEmptyDisks) {
  auto r = Mirkdale({"--json", "/p"}, (dir_ / "missing.img").string());
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_TRUE(ValidForPython(r.out)) << r.out;
  json doc = Parse(r.out);
  EXPECT_EQ(doc["error"], "Error reading disk format");
  EXPECT_EQ(doc["geometry"], nullptr);
  EXPECT_EQ(doc["mbr"], nullptr);
  EXPECT_EQ(doc["scan"], json::array());
  EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "MIRKDALE.TXT"));

  std::ofstream(image_).close();
  fs::resize_file(image_, 8 << 20);
  r = Mirkdale({"--json"}, image_.string() + ",badsector=63");
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_TRUE(ValidForPython(r.out)) << r.out;
  doc = Parse(r.out);
  EXPECT_EQ(doc["error"], nullptr);
  EXPECT_EQ(doc["mbr"]["signature"], false);
  EXPECT_EQ(doc["scan"].size(), 4u);  // the same sector fails in every step
  EXPECT_EQ(doc["read_errors"].size(), 4u);
  EXPECT_EQ(doc["read_errors"][0], (json{{"lba", 63}, {"during", "scan"}}));
}

// Without /r the document lists the partitions as the table defines them,
// logical ones included, as sfdisk --json lists them, on a 1 MiB-aligned disk
// where the scan finds nothing at cylinder 0, head 1.
TEST_F(MirkdaleJsonE2e, TableWithLogicalPartitionsWithoutRecover) {
  std::ofstream(image_).close();
  fs::resize_file(image_, 64 << 20);
  e2e::RunOptions o;
  o.args = {"-q", image_.string()};
  o.stdinBytes = "label: dos\nstart=2048, size=8M, type=c, bootable\nstart=18432, type=5\n"
                 "start=20480, size=4M, type=83\nstart=30720, size=4M, type=82\nstart=40960, size=2M, type=7\n";
  ASSERT_EQ(e2e::Run("/usr/sbin/sfdisk", o).exitCode, 0);
  const auto r = Mirkdale({"--json"}, image_.string());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(ValidForPython(r.out)) << r.out;
  const json doc = Parse(r.out);
  EXPECT_EQ(doc["scan"][0]["found"], "no_boot_sector");
  const json& table = doc["table"];
  EXPECT_EQ(table["extended_entry"], 2);
  EXPECT_EQ(table["chain_end"], "end");
  EXPECT_EQ(table["scan_start"], 63);

  std::set<std::tuple<int, uint64_t, uint64_t, unsigned>> ours, theirs;
  for (const json& p : table["partitions"]) ours.emplace(p["number"], p["start"], p["sectors"], p["type"]);
  EXPECT_EQ(table["partitions"][0]["active"], true);
  EXPECT_EQ(table["partitions"][2]["name"], "Linux");
  o.args = {"--json", image_.string()};
  o.stdinBytes.clear();
  const auto sfdisk = e2e::Run("/usr/sbin/sfdisk", o);
  ASSERT_EQ(sfdisk.exitCode, 0) << sfdisk.err;
  const json listed = Parse(sfdisk.out);
  for (const json& p : listed["partitiontable"]["partitions"]) {
    const std::string node = p["node"];
    theirs.emplace(std::stoi(node.substr(image_.string().size())), p["start"], p["size"],
                   std::stoul(p["type"].get<std::string>(), nullptr, 16));
  }
  EXPECT_EQ(theirs.size(), 5u);
  EXPECT_EQ(ours, theirs);
}

// Standard output that cannot be written is a failure with its reason, and a
// run that a file error ends inside a long chain still leaves one whole document.
TEST_F(MirkdaleJsonE2e, FailedOutputAndEarlyEnd) {
  std::ofstream(image_).close();
  fs::resize_file(image_, 8 << 20);
  e2e::RunOptions o;
  o.args = {"--json"};
  o.env["BIOS_DISKS"] = image_.string();
  o.workDir = dir_.string();
  o.stdoutPath = "/dev/full";
  auto r = e2e::Run(e2e::ProgramPath("mirkdale"), o);
  EXPECT_EQ(r.exitCode, 74);
  EXPECT_EQ(r.err, "mirkdale: cannot write to standard output: No space left on device\n");
  EXPECT_TRUE(fs::exists(dir_ / "MIRKDALE.BIN"));  // the files are written all the same

  // 10 000 tables make a protocol of some megabytes; it may have 256 KiB
  ASSERT_EQ(scantest::WriteChainImage(image_.string(), 10000, false), "");
  o.args = {"--json", "/p"};
  o.stdoutPath.clear();
  o.fileSizeLimit = 256 << 10;
  r = e2e::Run(e2e::ProgramPath("mirkdale"), o);
  EXPECT_EQ(r.exitCode, 101) << r.err;
  ASSERT_TRUE(ValidForPython(r.out)) << r.out.substr(r.out.size() - std::min<std::size_t>(r.out.size(), 2000));
  const json doc = Parse(r.out);
  EXPECT_NE(doc["run_error"].get<std::string>().find("MIRKDALE.TXT"), std::string::npos) << doc["run_error"];
  ASSERT_EQ(doc["scan"].size(), 1u);
  const json& chain = doc["scan"][0]["chain"];
  EXPECT_GT(chain["tables"].size(), 10u);
  EXPECT_LT(chain["tables"].size(), 10000u);
  EXPECT_FALSE(fs::exists(dir_ / "MIRKDALE.TXT"));  // no part of a protocol
}

// A file that cannot even be created ends the run before its report: the
// document is there all the same, with the reason, and the exit code is the
// file error's, as without --json.
TEST_F(MirkdaleJsonE2e, EarlyFileFailureStillGivesADocument) {
  std::ofstream(image_).close();
  fs::resize_file(image_, 8 << 20);
  std::ofstream(dir_ / "TAKEN.TXT") << "an earlier protocol, read-only";
  fs::permissions(dir_ / "TAKEN.TXT", fs::perms::owner_read);
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string file;
  } cases[] = {
      {{"no/such/folder/scan.bin"}, 3, "no/such/folder/SCAN.BIN"},
      {{"taken.bin", "/p"}, 5, "TAKEN.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    e2e::RunOptions o;
    o.args = c.args;
    o.env["BIOS_DISKS"] = image_.string();
    o.workDir = dir_.string();
    const int plain = e2e::Run(e2e::ProgramPath("mirkdale"), o).exitCode;
    o.args.push_back("--json");
    const auto r = e2e::Run(e2e::ProgramPath("mirkdale"), o);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(plain, c.exitCode);
    ASSERT_TRUE(ValidForPython(r.out)) << r.out;
    const json doc = Parse(r.out);
    EXPECT_EQ(doc["program"], "mirkdale");
    EXPECT_NE(doc["run_error"].get<std::string>().find(c.file), std::string::npos) << doc["run_error"];
    EXPECT_NE(r.err.find("Runtime error"), std::string::npos) << r.err;
  }
}
