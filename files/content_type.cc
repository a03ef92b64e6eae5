/*
 * Takes the extension of the last path component, lower-cases it, and looks it up by linear scan
 * of the ten-row table. The lookup is exact, so callers pass in ExtensionOf's result.
 */
#include "files/content_type.h"

namespace vokra::files {

std::string ExtensionOf(std::string_view path) {
  std::size_t component = path.find_last_of("/\\");
  std::string_view name = component == std::string_view::npos ? path : path.substr(component + 1);
  // rfind keeps only the last dot, so "archive.tar.mp4" gives ".mp4".
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string extension(name.substr(dot));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

std::optional<std::string_view> ContentTypeFor(std::string_view extension) {
  for (const ContentTypeRow& row : ContentTypeTable) {
    if (row.extension == extension) return row.content_type;
  }
  return std::nullopt;
}

}  // namespace vokra::files
