// A headless Chromium driven over the DevTools protocol through a pipe
// (--remote-debugging-pipe), for the end-to-end tests: open a page, type into
// it, click, read values back. No network beyond loopback: every host name
// resolves to nothing except 127.0.0.1, and the background services are off.
//
// Threads: one test thread uses an instance.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace vokra::e2e {

// The browser's program, or nothing when none is installed.
std::optional<std::string> FindChromium();

class HeadlessBrowser {
 public:
  // Starts the browser with a fresh profile and opens one page; throws
  // std::runtime_error when it does not come up.
  explicit HeadlessBrowser(const std::string& program);
  ~HeadlessBrowser();
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

  // Sends a command of the page's session and returns its "result" object
  // as JSON text; throws on an error answer or when none comes in time.
  std::string Command(const std::string& method, const std::string& params_json = "{}");

  void Navigate(const std::string& url);
  // Evaluates a JavaScript expression in the page and returns its value as
  // a string (the expression should give one).
  std::string Evaluate(const std::string& expression);
  // Waits until the expression gives "true".
  bool WaitFor(const std::string& expression,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Inserts text into the focused element, as typing or dictation does.
  // `json_string` is a JSON string literal, quotes included.
  void InsertText(const std::string& json_string);
  // A left click at page coordinates.
  void Click(double x, double y);

 private:
  std::string Send(const std::string& method, const std::string& params_json,
                   const std::string& session);
  std::string ReadMessage(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  int next_id_ = 1;
  std::string pending_;  // bytes read after the last whole message
  std::string session_;
  std::filesystem::path profile_;
};

// The JSON string literal (with its quotes) of a value in a JSON text, found
// by key; empty when there is none. Only for the simple answers used here.
std::string JsonStringField(const std::string& json, const std::string& key);
// Decodes a JSON string literal (quotes included) to UTF-8.
std::string JsonUnquote(const std::string& literal);

}  // namespace vokra::e2e
