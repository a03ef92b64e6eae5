// A response body read straight from an open file: a span of bytes given by
// an offset and a length, never held in memory as a whole. The listener sends
// it with the system's zero-copy call where it has one (NativeFile), or
// through a small buffer (Read).
//
// The body owns the descriptor and closes it when it is released, that is
// once the response has been sent or discarded. A body belongs to the one
// connection thread that sends it.
#pragma once

#include <cstdint>

#include "files/file_handle.h"
#include "http/exchange.h"

namespace vokra::files {

class FileBody final : public http::BodySource {
 public:
  // Sends `length` bytes from byte `offset` of `fd`.
  FileBody(UniqueFd fd, std::int64_t offset, std::int64_t length);

  // The announced length, whatever has been sent already.
  std::int64_t Size() const override { return length_; }
  // Throws EReadError when the file ends before the announced length (it
  // shrank since it was opened), EOSError when reading fails.
  std::size_t Read(char* buffer, std::size_t n) override;
  std::optional<FileSpan> NativeFile() const override;
  void Skip(std::int64_t n) override;

 private:
  UniqueFd fd_;
  std::int64_t offset_;  // of the first byte
  std::int64_t length_;
  std::int64_t sent_ = 0;
};

}  // namespace vokra::files
