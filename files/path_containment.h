// Keeps served files inside the program folder.
//
// Two checks, both needed. The first looks at the decoded document path alone
// and refuses anything that could climb out or name another root, however it
// was written on the wire ("..", "%2e%2e", "\..\", "C:", a NUL byte). The
// second resolves the joined path on disk, links included, and accepts it only
// when it lands on a regular file inside the resolved program folder, so a
// link inside the folder that points outside is refused too.
//
// Pure functions and file-system queries only; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

// The resolved path of the regular file that `document` names inside
// `program_folder`, or nothing when there is none: missing, a folder or other
// non-regular file, refused by IsContainedDocumentPath, or resolving (through
// links) to a place outside the folder.
std::optional<std::filesystem::path> FindServedFile(const std::filesystem::path& program_folder,
                                                    std::string_view document);

// Whether `inner` is `outer` or lies below it; both already resolved.
// Compares whole components, so "/srv/app2" is not inside "/srv/app".
bool IsInsideFolder(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace vokra::files
