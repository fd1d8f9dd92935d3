// A restore's later questions on a real console over a pseudo-terminal: a key
// typed while the program is still on its way to a question (before the
// question is on the screen) never answers it. The key is typed at a known
// moment, when the line before the question is written, so the test does not
// depend on timing.
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "dos/console.h"
#include "vorstal/mbrsaver.h"
#include "testkit/testdisk.h"
#include "mbr/mbrimage.h"
#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

// The console of the program, with the keyboard reached through the
// terminal's other side: when a line containing `trigger` is written, "y"
// is typed and the test waits until the terminal has it.
class TypingTerminal : public dos::Terminal {
 public:
  TypingTerminal(dos::Console& console, int master, int slave, std::string trigger)
      : console_(console), master_(master), slave_(slave), trigger_(std::move(trigger)) {}

  void Write(std::string_view cp437) override {
    if (!typed_ && cp437.find(trigger_) != std::string_view::npos) {
      typed_ = true;
      EXPECT_EQ(::write(master_, "y", 1), 1);
      pollfd arrived{slave_, POLLIN, 0};
      EXPECT_EQ(::poll(&arrived, 1, 5000), 1);  // the key waits at the program's side
    }
    console_.Write(cp437);
  }
  void WriteUtf8(std::string_view utf8) override { console_.WriteUtf8(utf8); }
  void EndLine() override { console_.EndLine(); }
  int ReadKey() override { return console_.ReadKey(); }
  void Flush() override { console_.Flush(); }

  bool Typed() const { return typed_; }

 private:
  dos::Console& console_;
  int master_, slave_;
  std::string trigger_;
  bool typed_ = false;
};

// Reads what the program shows and answers each prompt in turn with its key.
class Answerer {
 public:
  Answerer(int master, std::vector<std::pair<std::string, char>> answers)
      : master_(master), answers_(std::move(answers)), thread_([this] { Run(); }) {}
  ~Answerer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::string Shown() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return shown_;
  }

 private:
  void Run() {
    std::size_t next = 0, from = 0;
    char buf[512];
    while (!stop_) {
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, 50) != 1) continue;
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return;
      shown_.append(buf, static_cast<std::size_t>(n));
      while (next < answers_.size()) {
        const std::size_t at = shown_.find(answers_[next].first, from);
        if (at == std::string::npos) break;
        from = at + answers_[next].first.size();
        EXPECT_EQ(::write(master_, &answers_[next].second, 1), 1);
        ++next;
      }
    }
  }

  int master_;
  std::vector<std::pair<std::string, char>> answers_;
  std::string shown_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class TypedAhead : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    // Keys are readable one by one, as while the console waits for one.
    termios t{};
    ::tcgetattr(slave_, &t);
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    ::tcsetattr(slave_, TCSANOW, &t);
    for (std::size_t i = 0; i < mbr_.size(); ++i) mbr_[i] = static_cast<uint8_t>(i * 7);
  }
  void TearDown() override {
    ::close(master_);
    ::close(slave_);
  }
  void WriteImage(const mbr::DiskGeometry& g, const dos::SectorBuffer& sector) {
    const auto image = mbr::MbrImage::FromParts(g, sector);
    std::ofstream(file_, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.Bytes().data()), static_cast<std::streamsize>(image.Bytes().size()));
  }
  // Runs the restore with "y" typed as the line before the question `trigger`
  // is written, and `answers` given once their prompts are shown.
  std::string Restore(dos::TestDisk& disk, const std::string& trigger,
                      std::vector<std::pair<std::string, char>> answers) {
    dos::Console console(slave_, slave_);
    TypingTerminal screen(console, master_, slave_, trigger);
    Answerer answerer(master_, std::move(answers));
    dos::VorstalOptions o;
    o.FileName = file_.string();
    o.Restore = true;
    EXPECT_EQ(dos::RunVorstal(o, disk, screen), 0);
    console.Flush();
    EXPECT_TRUE(screen.Typed()) << trigger;
    ::usleep(100 * 1000);  // the last lines reach the reader
    return answerer.Shown();
  }

  testkit::ScratchFolder scratch_{"typedahead"};
  fs::path file_ = scratch_.Path() / "DISK.MBR";
  int master_ = -1, slave_ = -1;
  dos::SectorBuffer mbr_{};
};

TEST_F(TypedAhead, AKeyTypedBeforeTheGeometryQuestionIsDropped) {
  dos::TestDisk disk(131072);
  disk.SetSector(0, mbr_);
  dos::SectorBuffer other{};
  std::fill_n(other.begin(), mbr::kTableOffset, 0x5A);  // boot code, and a table without faults
  other[510] = 0x55;
  other[511] = 0xAA;
  WriteImage({1024, 255, 63, 512}, other);  // another geometry: the second question comes
  const std::string shown = Restore(disk, "does not match the characteristics",
                                    {{"Confirm (Y/N):", 'y'}, {"Restore anyway - Confirm (Y/N): ", 'n'}});
  EXPECT_NE(shown.find("Restore anyway - Confirm (Y/N): NO"), std::string::npos) << shown;
  EXPECT_EQ(disk.WriteCount(), 0);
  EXPECT_EQ(disk.Sector(0), mbr_);
  EXPECT_FALSE(fs::exists(scratch_.Path() / "DISK.UND"));
}

TEST_F(TypedAhead, AKeyTypedBeforeTheQuestionAboutTableErrorsIsDropped) {
  dos::TestDisk disk(131072);
  disk.SetSector(0, mbr_);
  // Two entries that share sectors 4096 to 6143.
  dos::SectorBuffer overlapping{};
  for (const auto& [entry, start] : {std::pair{1, 2048u}, std::pair{2, 4096u}}) {
    const std::size_t at = mbr::TableEntryOffset(entry);
    overlapping[at + 4] = 0x83;
    mbr::PutLe32(&overlapping[at + 8], start);
    mbr::PutLe32(&overlapping[at + 12], 4096);
  }
  overlapping[510] = 0x55;
  overlapping[511] = 0xAA;
  WriteImage({130, 16, 63, 512}, overlapping);
  const std::string shown = Restore(disk, "has errors", {{"Confirm (Y/N):", 'y'}, {"Restore anyway - Confirm (Y/N): ", 'n'}});
  EXPECT_NE(shown.find("Restore anyway - Confirm (Y/N): NO"), std::string::npos) << shown;
  EXPECT_EQ(disk.WriteCount(), 0);
  EXPECT_EQ(disk.Sector(0), mbr_);
}

TEST_F(TypedAhead, AKeyTypedBeforeTheGuidPartitionTableQuestionIsDropped) {
  // The disk's present MBR guards a GPT; the image has no 0xEE entry.
  dos::SectorBuffer present{};
  present[mbr::kTableOffset + 4] = 0xEE;
  present[510] = 0x55;
  present[511] = 0xAA;
  dos::TestDisk disk(131072);
  disk.SetSector(0, present);
  dos::SectorBuffer image{};
  image[510] = 0x55;
  image[511] = 0xAA;
  WriteImage({130, 16, 63, 512}, image);  // the disk's own geometry: no geometry question
  const std::string shown = Restore(disk, "holds a GUID partition table",
                                    {{"Confirm (Y/N):", 'y'}, {"Restore anyway - Confirm (Y/N): ", 'n'}});
  EXPECT_NE(shown.find("Restore anyway - Confirm (Y/N): NO"), std::string::npos) << shown;
  EXPECT_EQ(disk.WriteCount(), 0);
  EXPECT_EQ(disk.Sector(0), present);
}

}  // namespace
