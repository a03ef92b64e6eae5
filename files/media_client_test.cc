// A real media client reads a generated film through the file service: the
// player's first "bytes=0-", then its seeks, as a phone would.
//
// Needs ffmpeg and ffprobe on the PATH. Without them the test is skipped,
// unless VOKRA_REQUIRE_MEDIA=1 says they must be there.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/file_service_fixture.h"

namespace vokra::files {
namespace {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  std::string output;
};

RunResult RunCommand(const std::string& command) {
  RunResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, n);
  int raw = ::pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

bool MediaToolsPresent() {
  return RunCommand("command -v ffmpeg && command -v ffprobe").status == 0;
}

class MediaClientTest : public FileServiceFixture {
 protected:
  void SetUp() override {
    if (!MediaToolsPresent()) {
      const char* require = std::getenv("VOKRA_REQUIRE_MEDIA");
      if (require && std::string(require) == "1") FAIL() << "ffmpeg/ffprobe not found";
      GTEST_SKIP() << "ffmpeg/ffprobe not found";
    }
    FileServiceFixture::SetUp();
  }

  // The first bytes of the "Range" values that the responder logged, in
  // order: "bytes=N-" as these players ask.
  std::vector<std::string> RangeRequests() {
    std::vector<std::string> ranges;
    const std::string prefix = ">>> Range : \"";
    for (const std::string& line : FileLines()) {
      if (!line.starts_with(prefix)) continue;
      std::string rest = line.substr(prefix.size());
      ranges.push_back(rest.substr(0, rest.find('"')));
    }
    return ranges;
  }

  static std::int64_t StartOf(const std::string& range) {
    return range.starts_with("bytes=") ? std::atoll(range.c_str() + 6) : -1;
  }
};

TEST_F(MediaClientTest, ProbesAndSeeksAFilmThroughRanges) {
  // The index of this film sits behind its media data, so a reader must
  // jump to the end of the file before it can play anything.
  fs::path film = folder_ / "clip.mp4";
  RunResult made = RunCommand(
      "ffmpeg -nostdin -v error -f lavfi -i testsrc=duration=10:size=640x480:rate=25 "
      "-f lavfi -i sine=frequency=440:duration=10 -c:v mpeg4 -q:v 3 -c:a aac -shortest '" +
      film.string() + "'");
  ASSERT_EQ(made.status, 0) << made.output;
  const std::int64_t size = static_cast<std::int64_t>(fs::file_size(film));
  const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/clip.mp4";

  RunResult probe = RunCommand("ffprobe -v error -show_entries format=duration:stream=codec_name "
                               "-of default=nw=1 '" + url + "'");
  ASSERT_EQ(probe.status, 0) << probe.output;
  EXPECT_NE(probe.output.find("codec_name=mpeg4"), std::string::npos) << probe.output;
  EXPECT_NE(probe.output.find("codec_name=aac"), std::string::npos) << probe.output;
  EXPECT_NE(probe.output.find("duration=10.0"), std::string::npos) << probe.output;
  std::vector<std::string> ranges = RangeRequests();
  for (const std::string& r : ranges) std::printf("ffprobe asked: %s\n", r.c_str());
  ASSERT_FALSE(ranges.empty());
  EXPECT_EQ(ranges.front(), "bytes=0-");
  EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(),
                          [size](const std::string& r) { return StartOf(r) > size / 2; }))
      << "no jump to the index at the end of the file";

  // Playing from second 6 jumps into the middle of the media data, and every
  // frame from there decodes.
  RunResult play = RunCommand("ffmpeg -nostdin -v error -ss 6 -i '" + url + "' -t 2 -f null -");
  EXPECT_EQ(play.status, 0) << play.output;
  EXPECT_EQ(play.output, "");
  ranges = RangeRequests();
  for (const std::string& r : ranges) std::printf("ffmpeg -ss 6 asked: %s\n", r.c_str());
  EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(),
                          [size](const std::string& r) {
                            return StartOf(r) > size / 4 && StartOf(r) < size * 9 / 10;
                          }))
      << "no seek into the middle of the film";
}

}  // namespace
}  // namespace vokra::files
