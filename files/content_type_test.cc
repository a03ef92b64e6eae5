/*
 * Runs ExtensionOf and then ContentTypeFor on each path in a table, checking both the extension
 * and the resulting type.
 */
#include "files/content_type.h"

#include <gtest/gtest.h>

namespace vokra::files {
namespace {

TEST(ContentTypeTest, MatchesTheLowerCasedExtensionOfTheLastComponent) {
  struct Case {
    const char* path;
    const char* extension;
    const char* type;  // null: the response keeps its default
  };
  // Rows cover every table entry in mixed case and extensions not in the table. They also cover a
  // name with no dot, a dot only in a folder name, several dots, a trailing dot, a leading dot,
  // and bytes above ASCII, which lower-casing leaves as they are.
  const Case cases[] = {
      {"/photo.JPG", ".jpg", "image/jpeg"},
      {"/a.png", ".png", "image/png"},
      {"/song.Mp3", ".mp3", "audio/mpeg"},
      {"/v.flv", ".flv", "video/flv"},
      {"/clip.mp4", ".mp4", "video/MP4V-ES"},
      {"/clip.M4V", ".m4v", "video/mp4"},
      {"/film.mpeg", ".mpeg", "video/mpeg"},
      {"/film.MOV", ".mov", "video/quicktime"},
      {"/live/index.m3u8", ".m3u8", "application/x-mpegURL"},
      {"/live/seg0.TS", ".ts", "video/MP2T"},
      {"/photo.jpeg", ".jpeg", nullptr},
      {"/notes.txt", ".txt", nullptr},
      {"/anim.gif", ".gif", nullptr},
      {"/README", "", nullptr},
      {"/dir.mp4/README", "", nullptr},
      {"/archive.tar.mp4", ".mp4", "video/MP4V-ES"},
      {"/trailing.", ".", nullptr},
      {"/.mp4", ".mp4", "video/MP4V-ES"},
      {"/a b.MP4", ".mp4", "video/MP4V-ES"},
      {"/x\xC9.JPG", ".jpg", "image/jpeg"},
      {"/\xC9T\xC9", "", nullptr},
      {"/a.\xC9PG", ".\xC9pg", nullptr},
  };
  for (const Case& c : cases) {
    std::string extension = ExtensionOf(c.path);
    EXPECT_EQ(extension, c.extension) << c.path;
    std::optional<std::string_view> type = ContentTypeFor(extension);
    // A null type means ContentTypeFor must return nothing at all, not an empty view.
    if (c.type) {
      EXPECT_EQ(type, std::string_view(c.type)) << c.path;
    } else {
      EXPECT_FALSE(type) << c.path;
    }
  }
}

}  // namespace
}  // namespace vokra::files
