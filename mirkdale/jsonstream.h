// One JSON document written as it is produced, laid out as nlohmann-json's
// dump(2) lays out a whole tree: objects and arrays are opened and closed as
// the run goes, and each value of bounded size is given whole. Only the
// containers that are open are held, so a document of any length costs no
// memory beyond its write buffer.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

class JsonStream {
 public:
  // Writes to the file descriptor `fd`, in blocks.
  explicit JsonStream(int fd);
  ~JsonStream();
  JsonStream(const JsonStream&) = delete;
  JsonStream& operator=(const JsonStream&) = delete;

  // A container as the next element of the open array, or as the member
  // `key` of the open object (the key is one of ours: no escapes needed).
  void OpenObject(std::string_view key = {});
  void OpenArray(std::string_view key = {});
  void Close();
  // Closes containers until `depth` are left open (0: the document is complete).
  void CloseTo(std::size_t depth);
  std::size_t Depth() const { return levels_.size(); }

  void Member(std::string_view key, const nlohmann::ordered_json& value);
  void Element(const nlohmann::ordered_json& value);

  // Hands the buffer to the file descriptor.
  void Flush();
  // The errno of the first write that failed, else 0; nothing is written after it.
  int Error() const { return error_; }

 private:
  void Next(std::string_view key);
  void Value(const nlohmann::ordered_json& value);
  void Indent(std::size_t depth) { buffer_.append(2 * depth, ' '); }
  void Spill();

  struct Level {
    bool Array;
    bool Empty;
  };
  int fd_;
  int error_ = 0;
  std::vector<Level> levels_;
  std::string buffer_;
};

}  // namespace dos
