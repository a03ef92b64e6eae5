#include "files/path_containment.h"

#include <system_error>

namespace vokra::files {

namespace fs = std::filesystem;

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

std::optional<fs::path> FindServedFile(const fs::path& program_folder, std::string_view document) {
  if (!IsContainedDocumentPath(document)) return std::nullopt;
  std::error_code error;
  fs::path folder = fs::canonical(program_folder, error);
  if (error) return std::nullopt;
  fs::path resolved = fs::canonical(MapDocumentPath(program_folder, document), error);
  if (error) return std::nullopt;
  if (!IsInsideFolder(resolved, folder)) return std::nullopt;
  if (!fs::is_regular_file(resolved, error) || error) return std::nullopt;
  return resolved;
}

}  // namespace vokra::files
