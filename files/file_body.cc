#include "files/file_body.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/errors.h"

namespace vokra::files {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd OpenSharedReadOnly(const std::filesystem::path& path) {
  auto failure = [&path](const std::string& reason) {
    return EFOpenError("Impossible d'ouvrir le fichier \"" + path.string() + "\". " + reason);
  };
  // Non-blocking for the open only: should a FIFO have taken the file's place,
  // the open must not wait for a writer.
  int raw;
  do {
    raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) throw failure(std::strerror(errno));
  UniqueFd fd(raw);
  struct stat info;
  if (::fstat(fd.Get(), &info) != 0) throw failure(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw failure("Ce n'est pas un fichier.");
  int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    throw failure(std::strerror(errno));
  }
  return fd;
}

std::int64_t FileSizeOf(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) throw SystemError(errno);
  return static_cast<std::int64_t>(info.st_size);
}

FileBody::FileBody(UniqueFd fd, std::int64_t offset, std::int64_t length)
    : fd_(std::move(fd)), offset_(offset), length_(length) {
  // The kernel reads ahead further for a file announced as read in order.
  ::posix_fadvise(fd_.Get(), offset_, length_, POSIX_FADV_SEQUENTIAL);
}

std::size_t FileBody::Read(char* buffer, std::size_t n) {
  std::int64_t left = length_ - sent_;
  if (left <= 0 || n == 0) return 0;
  std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, n));
  for (;;) {
    ssize_t got = ::pread(fd_.Get(), buffer, want, offset_ + sent_);
    if (got > 0) {
      sent_ += got;
      return static_cast<std::size_t>(got);
    }
    if (got == 0) {
      throw EReadError("Erreur de lecture du flux : le fichier se termine avant l'octet " +
                       std::to_string(offset_ + length_ - 1));
    }
    if (errno != EINTR) throw SystemError(errno);
  }
}

std::optional<http::BodySource::FileSpan> FileBody::NativeFile() const {
  return FileSpan{fd_.Get(), offset_ + sent_, length_ - sent_};
}

void FileBody::Skip(std::int64_t n) { sent_ = std::min(length_, sent_ + std::max<std::int64_t>(0, n)); }

}  // namespace vokra::files
