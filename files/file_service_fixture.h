// Test support for the file service: a listener on a free loopback port that
// hands every request to the dispatcher, serving a fresh program folder
// inside a temporary root (so that there is an "outside" to escape to), and
// the event-log lines that the file service wrote.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/event_log.h"
#include "http/dispatcher.h"
#include "http/listener.h"

namespace vokra::files {

class FileServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vokra_files_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "app");
    folder_ = root_ / "app" / "";
    context_.log = &log_;
    context_.keep_alive = &listener_.KeepAlive();
    context_.program_folder = folder_;
    listener_.SetDefaultPort(0);
    listener_.SetActive(true);
    port_ = listener_.BoundPort();
  }

  void TearDown() override {
    listener_.SetActive(false);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Writes `bytes` to `name` below the program folder (or, with `outside`,
  // below the root beside it).
  std::filesystem::path WriteFile(const std::string& name, const std::string& bytes,
                                  bool outside = false) {
    std::filesystem::path path = (outside ? root_ : folder_) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The lines appended since the last call, without the dispatcher's "- UA:".
  std::vector<std::string> FileLines() {
    std::vector<std::string> lines;
    for (std::string& line : log_.Drain()) {
      if (!line.starts_with("- UA:")) lines.push_back(std::move(line));
    }
    return lines;
  }

  std::filesystem::path root_;
  std::filesystem::path folder_;
  EventLog log_;
  http::DispatchContext context_;
  http::HttpListener listener_{[this](http::HttpRequest& request, http::HttpResponse& response) {
                                 http::IdHTTPServer1CommandGet(context_, request, response);
                               },
                               log_};
  std::uint16_t port_ = 0;
};

// Distinct, position-dependent bytes, so a shifted range cannot pass.
inline std::string PatternBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

}  // namespace vokra::files
