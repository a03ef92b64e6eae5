/*
 * Owns descriptors and runs the open-then-check path. OpenSharedReadOnly opens without following a
 * final link and passes the raw descriptor to RegularFileFrom. RegularFileFrom wraps it before any
 * further check, so each later throw closes it.
 */
#include "files/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/errors.h"

namespace vokra::files {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    // The self check keeps a self-move from closing the live descriptor. The held one is closed
    // before the other's is taken, so none leaks.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::string CannotOpenMessage(const std::string& name, const std::string& reason) {
  return "Impossible d'ouvrir le fichier \"" + name + "\". " + reason;
}

OpenedFile RegularFileFrom(int raw_fd, const std::string& name) {
  if (raw_fd < 0) throw EFOpenError(CannotOpenMessage(name, std::strerror(errno)));
  OpenedFile file{UniqueFd(raw_fd), -1};
  struct stat info;
  if (::fstat(raw_fd, &info) != 0) throw EFOpenError(CannotOpenMessage(name, std::strerror(errno)));
  // Folders and devices are refused by fstat on the very descriptor that was opened, so the object
  // checked is the one later read.
  if (!S_ISREG(info.st_mode)) throw EFOpenError(CannotOpenMessage(name, "Ce n'est pas un fichier."));
  file.size = static_cast<std::int64_t>(info.st_size);
  return file;
}

OpenedFile OpenSharedReadOnly(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from waiting should a FIFO have taken the
  // file's place; it has no effect on reading a regular file.
  int raw;
  do {
    raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  } while (raw < 0 && errno == EINTR);
  return RegularFileFrom(raw, path.string());
}

}  // namespace vokra::files
