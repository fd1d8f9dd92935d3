// The pieces of mirkdale's outputs on their own: the streamed JSON is laid out
// as nlohmann-json lays out the whole tree, and fails as its file descriptor
// does; the table's own view lists a chain and says where and why it ended.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <nlohmann/json.hpp>

#include "mirkdale/jsonstream.h"
#include "mirkdale/tableview.h"
#include "scan/tests/scantables.h"
#include "testkit/testkit.h"

using namespace dos;
using json = nlohmann::ordered_json;
using scantest::TableSector;

namespace {

// Runs `write` on a JsonStream over a scratch file and returns the bytes that arrived there. The
// stream works on a raw descriptor, so the inner block ends it while `fd` is still open; only then
// is the file closed and read back.
std::string Streamed(const std::function<void(JsonStream&)>& write) {
  testkit::ScratchFolder scratch("jsonstream");
  const std::string path = (scratch.Path() / "doc.json").string();
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  {
    JsonStream out(fd);
    write(out);
  }
  ::close(fd);
  return testkit::ReadAll(path);
}

}  // namespace

// The same document is built twice, by stream calls and as one tree, and compared byte for byte.
// ordered_json keeps members in insertion order, so the order of the calls counts as well.
TEST(JsonStream, LaysOutAsTheWholeTreeWould) {
  // A nested object, a non-ASCII letter, a quote and a backslash: this value tests escaping, and
  // indentation when it is handed over whole at different depths.
  const json entry{{"number", 1}, {"chs", {{"cylinder", 0}, {"head", 1}}}, {"label", "A\u00e4\"\\"}};
  const std::string text = Streamed([&](JsonStream& out) {
    out.OpenObject();
    out.Member("program", "mirkdale");
    out.Member("none", nullptr);
    out.OpenArray("scan");
    out.Element(entry);
    out.OpenObject();
    // dump() writes an empty array as [] and an empty object as {} on one line, so the line break
    // may only follow once a first member arrives.
    out.OpenArray("tables");
    out.Close();  // empty
    out.OpenObject("chain");
    out.Close();  // empty
    out.Member("entries", json::array({entry, entry}));
    // These two calls end the unnamed object and then "scan"; "read_errors" is therefore a member
    // of the document itself.
    out.Close();
    out.Close();
    out.OpenArray("read_errors");
    out.CloseTo(0);  // the document ends early: everything open is closed
  });
  json whole = {{"program", "mirkdale"}, {"none", nullptr}};
  whole["scan"] = json::array({entry, json{{"tables", json::array()}, {"chain", json::object()},
                                            {"entries", json::array({entry, entry})}}});
  whole["read_errors"] = json::array();
  // dump(2) ends without a line break, while the stream finishes the document with one.
  EXPECT_EQ(text, whole.dump(2) + "\n");
  EXPECT_TRUE(json::accept(text));
}

TEST(JsonStream, AFailedWriteIsKept) {
  // /dev/full can be opened like a file, but each write to it fails with ENOSPC.
  const int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  int error = 0;
  {
    JsonStream out(fd);
    out.OpenObject();
    out.Member("text", std::string(100000, 'x'));  // more than one block: written at once
    // Read before CloseTo and Flush: the failure has to show as soon as the large member is
    // written, and the later calls must not clear it.
    error = out.Error();
    out.CloseTo(0);
    out.Flush();
    EXPECT_EQ(out.Error(), ENOSPC);
  }
  ::close(fd);
  EXPECT_EQ(error, ENOSPC);
}

TEST(TableView, ChainsAndWhereTheyEnd) {
  // An MBR of a primary partition and an extended one; the chain's EBRs from sector 4096 on.
  SectorBuffer mbrSector = TableSector({{0x83, 2048, 2048, 0x80}, {0x05, 4096, 8192}});
  mbrSector[0] = 0xFA;
  // This EBR has no link entry, so a chain that reaches it ends normally.
  const SectorBuffer last = TableSector({{0x82, 2048, 2048}});
  struct Case {
    const char* name;
    std::map<uint64_t, SectorBuffer> sectors;  // any other sector cannot be read
    std::vector<std::string> after;            // the lines after the entries' lines
    std::size_t logical;
    mbr::ChainStop stop;
  };
  const std::string scanLine =
      "  The scan above looks at cylinder 0, head 1 (sector 63) only; the first partition starts at sector 2048. "
      "mirkdale /r searches the whole disk.";
  // An EBR's partition counts from the EBR itself, a link from the start of the extended
  // partition. The EBR at 4096 thus gives a partition at 4096 + 2048 = 6144 and a link to 4096 +
  // 4096 = 8192. The extended partition ends before 4096 + 8192 = 12288, so a link of 9000 leads
  // to 13096, outside it.
  const Case cases[] = {
      {"a chain of two", {{4096, TableSector({{0x83, 2048, 2048}, {0x05, 4096, 4096}})}, {8192, last}},
       {scanLine}, 2, mbr::ChainStop::End},
      {"an EBR linking to itself", {{4096, TableSector({{0x83, 2048, 2048}, {0x05, 4096, 4096}})},
                                    {8192, TableSector({{0x83, 2048, 1024}, {0x05, 4096, 4096}})}},
       {"  The chain of logical partitions leads back to sector 8192: it ends there", scanLine}, 2,
       mbr::ChainStop::Loop},
      {"an EBR that cannot be read", {{4096, TableSector({{0x83, 2048, 2048}, {0x05, 4096, 4096}})}},
       {"  The chain of logical partitions ends at sector 8192: it cannot be read", scanLine}, 1,
       mbr::ChainStop::ReadFailed},
      {"no table where the chain starts", {{4096, SectorBuffer{}}},
       {"  The chain of logical partitions ends at sector 4096: it holds no partition table", scanLine}, 0,
       mbr::ChainStop::NoSignature},
      {"a link out of the extended partition", {{4096, TableSector({{0x83, 2048, 2048}, {0x05, 9000, 4096}})}},
       {"  The chain of logical partitions leads out of the extended partition to sector 13096: it ends there",
        scanLine},
       1, mbr::ChainStop::LeavesExtended},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = [&](uint64_t lba, mbr::SectorBytes& s) {
      const auto it = c.sectors.find(lba);
      if (it == c.sectors.end()) return false;
      s = it->second;
      return true;
    };
    // 63 is the sector the scan starts at. The first partition starts at 2048 instead, which is
    // why each case expects `scanLine` last.
    const std::optional<TableView> view = ReadTableView(mbrSector, read, 63);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Extended, 2);
    EXPECT_EQ(view->Logical.size(), c.logical);
    EXPECT_EQ(view->ChainStop, c.stop);
    const std::vector<std::string> lines = TableViewLines(*view);
    // Three heading lines, the two MBR entries, one line for each logical partition, then the
    // closing lines.
    ASSERT_EQ(lines.size(), 3 + 2 + c.logical + c.after.size());
    EXPECT_EQ(lines[3], "   1  *          2048        2048         1.0         1.0  83  Linux");
    EXPECT_EQ(lines[4], "   2             4096        8192         2.0         4.0  05  Extended");
    if (c.logical > 0) {
      // Logical partitions are numbered from 5, however many of the four MBR entries are in use.
      EXPECT_EQ(lines[5], "   5             6144        2048         3.0         1.0  83  Linux");
    }
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.after.size()), lines.end()), c.after);
  }
}

TEST(TableView, NothingToShowAndTheScanStart) {
  // No table here has an extended entry, so the result must not depend on reading a further
  // sector.
  const auto none = [](uint64_t, mbr::SectorBytes&) { return false; };
  SectorBuffer gpt = TableSector({{0xEE, 1, 100000}});
  EXPECT_FALSE(ReadTableView(gpt, none, 63));  // the GUID partition table's partitions are elsewhere
  EXPECT_FALSE(ReadTableView(TableSector({}), none, 63));
  SectorBuffer unsigned_ = TableSector({{0x83, 63, 1000}});
  // Clears the second signature byte; the entry itself stays valid, so the missing signature alone
  // must make the view empty.
  unsigned_[511] = 0;
  EXPECT_FALSE(ReadTableView(unsigned_, none, 63));
  // a first partition at cylinder 0, head 1: no line about the scan
  const std::optional<TableView> view = ReadTableView(TableSector({{0x0C, 63, 4033}}), none, 63);
  ASSERT_TRUE(view);
  EXPECT_EQ(TableViewLines(*view).back(), "   1               63        4033         0.0         2.0  0C  W95 FAT32 (LBA)");
  // A MiB is 2048 sectors: 1023 / 2048 = 0.4995 rounds up to 0.5.
  EXPECT_EQ(MibText(1023), "0.5");
  // One sector count more than 32 bits can hold: 2^32 / 2048 = 2097152.
  EXPECT_EQ(MibText(uint64_t{1} << 32), "2097152.0");
}
