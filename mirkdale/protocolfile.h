// mirkdale's protocol file: the report's lines in CP437 with CR LF, gathered
// and written in large pieces, replacing an older file only once it is complete.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dos/dosfile.h"

namespace dos {

class ProtocolFile {
 public:
  explicit ProtocolFile(const std::string& path, mbr::FolderFlushBatch* batch = nullptr)
      : file_(path), batch_(batch) {}

  // One line: `indent` blanks and the text. A CR or LF byte in the text (from
  // a volume label on the disk, say) is written as a blank, so that every
  // line of the file ends where its line of the report ends.
  void Line(std::size_t indent, std::string_view text);
  void Commit();

 private:
  void Flush();

  DosFileWriter file_;
  mbr::FolderFlushBatch* batch_;
  std::string pending_;
};

}  // namespace dos
