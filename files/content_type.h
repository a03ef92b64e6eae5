// The content types of served files: ten media extensions, matched on the
// lower-cased extension of the file name alone. The file's bytes are never
// looked at. Pure functions over constant data; safe from any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vokra::files {

struct ContentTypeRow {
  std::string_view extension;  // dot included, lower case
  std::string_view content_type;
};

inline constexpr std::array<ContentTypeRow, 10> ContentTypeTable = {{
    {".jpg", "image/jpeg"},
    {".png", "image/png"},
    {".mp3", "audio/mpeg"},
    {".flv", "video/flv"},
    {".mp4", "video/MP4V-ES"},
    {".m4v", "video/mp4"},
    {".mpeg", "video/mpeg"},
    {".mov", "video/quicktime"},
    {".m3u8", "application/x-mpegURL"},
    {".ts", "video/MP2T"},
}};

// The extension of the last component of `path`: from its last "." to the
// end, dot included, lower-cased (ASCII letters only, as the bytes are not
// text of a known code page). Empty when that component has no ".". Both "/"
// and "\" end a component.
std::string ExtensionOf(std::string_view path);

// The row of ContentTypeTable whose extension equals `extension` exactly, or
// nothing: the response then keeps its default type.
std::optional<std::string_view> ContentTypeFor(std::string_view extension);

}  // namespace vokra::files
