// Keeps served files inside the program folder.
//
// Two checks, both needed. The first looks at the decoded document path alone
// and refuses anything that could climb out or name another root, however it
// was written on the wire ("..", "%2e%2e", "\..\", "C:", a NUL byte). The
// second is made by the file system on the actual names: the file is opened
// beneath the program folder's own descriptor with a resolution that may not
// leave it, links included, so a link inside the folder that points outside
// is refused. Where the system cannot hold a resolution beneath a folder (an
// older kernel, or a link written as an absolute path), the path is resolved
// instead and its real place compared with the folder's.
//
// A found file remembers how it was reached, so that every later open of it
// is held inside the folder in the same way. Pure functions and file-system
// queries; safe from any thread. Each thread keeps the folder's descriptor
// open between requests, so a connection does not open it again and again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_handle.h"

namespace vokra::files {

// False when the document path holds a NUL byte, a ".." segment (segments
// end at "/" and at "\", which Windows also reads as a separator), or a ":"
// (a drive prefix, or a stream name on Windows). Everything else may go on
// to the file system.
bool IsContainedDocumentPath(std::string_view document);

// The file path of a document: the program folder followed by the document
// path with every "/" turned into the platform's separator. The seam holds a
// doubled separator, which the file system reads as one.
std::string MapDocumentPath(const std::filesystem::path& program_folder,
                            std::string_view document);

// Whether `inner` is `outer` or lies below it; both already resolved.
// Compares whole components, so "/srv/app2" is not inside "/srv/app".
bool IsInsideFolder(const std::filesystem::path& inner, const std::filesystem::path& outer);

// A regular file found inside the program folder.
class FoundFile {
 public:
  // Opens it again, read-only and shared, held inside the folder as it was
  // found. Throws EFOpenError when it is gone or no longer a regular file.
  OpenedFile Open() const;
  // The size in bytes of the file as found, read anew from the system; -1
  // when it cannot be read.
  std::int64_t ProbeSize() const;
  // The mapped file path, as failure messages name it.
  const std::string& FilePath() const { return file_path_; }

 private:
  friend std::optional<FoundFile> FindServedFile(const std::filesystem::path&, std::string_view);
  std::shared_ptr<const UniqueFd> folder_;  // opens go beneath this folder, when set
  std::string relative_;             // the document path below the folder
  std::filesystem::path resolved_;   // otherwise: the file's real path
  std::string file_path_;
  // The file as the check found it: a handle that names it without opening
  // it for reading (it gives the file's size, not its bytes).
  UniqueFd found_;
};

// The regular file that `document` names inside `program_folder`, or nothing
// when there is none: missing, a folder or other non-regular file, refused by
// IsContainedDocumentPath, or reached (through links) outside the folder.
std::optional<FoundFile> FindServedFile(const std::filesystem::path& program_folder,
                                        std::string_view document);

}  // namespace vokra::files
