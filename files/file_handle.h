// Open files of the file service: an owned descriptor, and the shared
// read-only open that every read of a served file goes through.
//
// The open lets other readers and writers in, and on this platform the file
// may be renamed or deleted while it is open (the descriptor keeps its bytes
// reachable). Nothing here is shared between threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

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
  explicit operator bool() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// A regular file open for reading, with its size at the time of the open.
struct OpenedFile {
  UniqueFd fd;
  std::int64_t size = -1;
};

// Checks that a freshly opened descriptor is a regular file and takes its
// size. Throws EFOpenError naming `name` otherwise; the descriptor is closed.
OpenedFile RegularFileFrom(int raw_fd, const std::string& name);

// The message of a failed open, "Impossible d'ouvrir le fichier ...".
std::string CannotOpenMessage(const std::string& name, const std::string& reason);

// Opens `path` read-only and shared (see above), without following a link in
// its last component. Throws EFOpenError.
OpenedFile OpenSharedReadOnly(const std::filesystem::path& path);

}  // namespace vokra::files
