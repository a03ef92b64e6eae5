#include "files/path_containment.h"

#include <gtest/gtest.h>

namespace vokra::files {
namespace {

TEST(PathContainmentTest, RefusesDocumentPathsThatCouldLeaveTheFolder) {
  struct Case {
    std::string document;
    bool contained;
  };
  const Case cases[] = {
      {"/clip.mp4", true},
      {"/sub/clip.mp4", true},
      {"/a b.mp4", true},
      {"/..clip.mp4", true},
      {"/clip..mp4", true},
      {"/.../x", true},
      {"/./clip.mp4", true},
      {"//clip.mp4", true},
      {"/..", false},
      {"/../secret", false},
      {"/sub/../../secret", false},
      {"..", false},
      {"../secret", false},
      {"/sub/..", false},
      {"/..\\secret", false},
      {"\\..\\secret", false},
      {"/sub\\..\\..\\secret", false},
      {"/C:/Windows/win.ini", false},
      {"C:\\secret", false},
      {"/clip.mp4::$DATA", false},
      {std::string("/clip.mp4\0.txt", 14), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsContainedDocumentPath(c.document), c.contained) << c.document;
  }
}

TEST(PathContainmentTest, MapsTheDocumentPathBehindTheFolder) {
  EXPECT_EQ(MapDocumentPath("/srv/app/", "/clip.mp4"), "/srv/app//clip.mp4");
  // An absolute-looking document path still lands below the folder.
  EXPECT_EQ(MapDocumentPath("/srv/app/", "//etc/passwd"), "/srv/app///etc/passwd");
}

TEST(PathContainmentTest, ComparesWholeComponents) {
  EXPECT_TRUE(IsInsideFolder("/srv/app/clip.mp4", "/srv/app"));
  EXPECT_TRUE(IsInsideFolder("/srv/app/clip.mp4", "/srv/app/"));
  EXPECT_TRUE(IsInsideFolder("/srv/app/a/b/c", "/srv/app"));
  EXPECT_TRUE(IsInsideFolder("/srv/app", "/srv/app"));
  EXPECT_FALSE(IsInsideFolder("/srv/app2/clip.mp4", "/srv/app"));
  EXPECT_FALSE(IsInsideFolder("/srv/clip.mp4", "/srv/app"));
  EXPECT_FALSE(IsInsideFolder("/srv", "/srv/app"));
}

}  // namespace
}  // namespace vokra::files
