/*
 * Sends a span of a file by positional reads. sent_ counts progress, so Read, NativeFile and Skip
 * agree on what remains, and pread never moves the descriptor's own offset.
 */
#include "files/file_body.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/errors.h"

namespace vokra::files {

FileBody::FileBody(UniqueFd fd, std::int64_t offset, std::int64_t length)
    : fd_(std::move(fd)), offset_(offset), length_(length) {
  // A long body is read in order: the kernel may read further ahead. A short
  // range is not worth the call.
  if (length_ >= (1 << 20)) ::posix_fadvise(fd_.Get(), offset_, length_, POSIX_FADV_SEQUENTIAL);
}

std::size_t FileBody::Read(char* buffer, std::size_t n) {
  std::int64_t left = length_ - sent_;
  if (left <= 0 || n == 0) return 0;
  // A read never passes the span: with 10 bytes left and n of 4096, want is 10.
  std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, n));
  for (;;) {
    ssize_t got = ::pread(fd_.Get(), buffer, want, offset_ + sent_);
    if (got > 0) {
      sent_ += got;
      return static_cast<std::size_t>(got);
    }
    // pread returns 0 only at end of file, which here means the file is now shorter than offset_ +
    // length_.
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

void FileBody::Skip(std::int64_t n) {
  // A negative n counts as zero, and sent_ never exceeds length_, so Skip(1000) with 10 bytes left
  // ends the body.
  sent_ = std::min(length_, sent_ + std::max<std::int64_t>(0, n));
}

}  // namespace vokra::files
