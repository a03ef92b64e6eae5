#include "files/path_containment.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vokra::files {

namespace fs = std::filesystem;

namespace {

// openat2 with a resolution held beneath `folder`: "..", absolute links and
// links that lead out all fail with EXDEV.
int OpenBeneath(int folder, const std::string& relative, std::uint64_t flags) {
#ifdef SYS_openat2
  open_how how{};
  how.flags = flags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  return static_cast<int>(fd);
#else
  (void)folder, (void)relative, (void)flags;
  errno = ENOSYS;
  return -1;
#endif
}

// Errors after which the path is resolved by name instead: the system has no
// such open (or a filter refuses it), or the resolution went through a link
// that the rule above refuses even when it lands inside.
bool ResolveByNameAfter(int error) {
  return error == ENOSYS || error == EPERM || error == EINVAL || error == E2BIG ||
         error == EXDEV || error == ELOOP;
}

// The program folder's descriptor, kept by each thread for the requests it
// serves: the folder is fixed for the life of the program.
std::shared_ptr<const UniqueFd> FolderDescriptor(const fs::path& folder) {
  thread_local fs::path cached_path;
  thread_local std::shared_ptr<const UniqueFd> cached;
  if (!cached || cached_path != folder) {
    cached = std::make_shared<const UniqueFd>(
        ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    cached_path = folder;
  }
  if (!*cached) {
    cached.reset();  // tried again next time
    return nullptr;
  }
  return cached;
}

}  // namespace

bool IsContainedDocumentPath(std::string_view document) {
  if (document.find('\0') != std::string_view::npos) return false;
  if (document.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= document.size()) {
    std::size_t end = document.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = document.size();
    if (document.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string MapDocumentPath(const fs::path& program_folder, std::string_view document) {
  std::string mapped(document);
  constexpr char kSeparator = static_cast<char>(fs::path::preferred_separator);
  for (char& c : mapped) {
    if (c == '/') c = kSeparator;
  }
  // Plain concatenation, never path's operator/: an absolute right side would
  // replace the folder instead of extending it.
  return program_folder.string() + mapped;
}

bool IsInsideFolder(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o) {
    // A trailing separator gives an empty last element; it adds nothing.
    if (o->empty() && std::next(o) == outer.end()) break;
    if (i == inner.end() || *i != *o) return false;
    ++i;
  }
  return true;
}

OpenedFile FoundFile::Open() const {
  if (!folder_) return OpenSharedReadOnly(resolved_);
  // O_NONBLOCK keeps the open from waiting should a FIFO have taken the
  // file's place; it has no effect on reading a regular file.
  int fd = OpenBeneath(folder_->Get(), relative_, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  return RegularFileFrom(fd, file_path_);
}

std::optional<FoundFile> FindServedFile(const fs::path& program_folder, std::string_view document) {
  if (!IsContainedDocumentPath(document)) return std::nullopt;
  FoundFile found;
  found.file_path_ = MapDocumentPath(program_folder, document);
  std::size_t first = document.find_first_not_of('/');
  if (first == std::string_view::npos) return std::nullopt;  // the folder itself
  found.relative_ = document.substr(first);

  found.folder_ = FolderDescriptor(program_folder);
  if (!found.folder_) return std::nullopt;
  found.found_ = UniqueFd(OpenBeneath(found.folder_->Get(), found.relative_, O_PATH | O_CLOEXEC));
  if (!found.found_) {
    if (!ResolveByNameAfter(errno)) return std::nullopt;
    found.folder_.reset();
    std::error_code error;
    fs::path folder = fs::canonical(program_folder, error);
    if (error) return std::nullopt;
    found.resolved_ = fs::canonical(found.file_path_, error);
    if (error || !IsInsideFolder(found.resolved_, folder)) return std::nullopt;
    found.found_ = UniqueFd(::open(found.resolved_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!found.found_) return std::nullopt;
  }
  struct stat info;
  if (::fstat(found.found_.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return found;
}

std::int64_t FoundFile::ProbeSize() const {
  struct stat info;
  if (::fstat(found_.Get(), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

}  // namespace vokra::files
