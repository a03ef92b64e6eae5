// A response body read straight from an open file: a span of bytes given by
// an offset and a length, never held in memory as a whole. The listener sends
// it with the system's zero-copy call where it has one (NativeFile), or
// through a small buffer (Read).
//
// The file is opened read-only and shared: other readers and writers may use
// it meanwhile, and it may be renamed or deleted while it is being sent (the
// open descriptor keeps its bytes reachable). The body owns the descriptor
// and closes it when it is released, that is once the response has been sent
// or discarded.
//
// A body belongs to the one connection thread that sends it.
#pragma once

#include <cstdint>
#include <filesystem>

#include "http/exchange.h"

namespace vokra::files {

// An owned file descriptor, closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int Get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Opens a regular file read-only, shared, close-on-exec. Throws EFOpenError
// when it cannot be opened or is not a regular file (it may have been
// replaced since it was found).
UniqueFd OpenSharedReadOnly(const std::filesystem::path& path);

// The size in bytes of an open file; throws EOSError when it cannot be read.
std::int64_t FileSizeOf(int fd);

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
