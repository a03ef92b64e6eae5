#include "tests/e2e/headless_browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vokra::e2e {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kCommandTimeout = std::chrono::seconds(30);

void AppendUtf8(std::string& out, unsigned code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

std::string JsonQuote(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::optional<std::string> FindChromium() {
  for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (::access(candidate, X_OK) == 0) return std::string(candidate);
  }
  return std::nullopt;
}

std::string JsonStringField(const std::string& json, const std::string& key) {
  const std::string marker = "\"" + key + "\":\"";
  const std::size_t start = json.find(marker);
  if (start == std::string::npos) return std::string();
  std::size_t i = start + marker.size();
  while (i < json.size() && json[i] != '"') i += json[i] == '\\' ? 2 : 1;
  return json.substr(start + marker.size() - 1, i - (start + marker.size() - 1) + 1);
}

std::string JsonUnquote(const std::string& literal) {
  std::string out;
  for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
    if (literal[i] != '\\') {
      out += literal[i];
      continue;
    }
    const char e = literal[++i];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'u': {
        unsigned code = std::stoul(literal.substr(i + 1, 4), nullptr, 16);
        i += 4;
        if (code >= 0xD800 && code < 0xDC00 && literal.compare(i + 1, 2, "\\u") == 0) {
          const unsigned low = std::stoul(literal.substr(i + 3, 4), nullptr, 16);
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        }
        AppendUtf8(out, code);
        break;
      }
      default:
        out += e;
        break;
    }
  }
  return out;
}

HeadlessBrowser::HeadlessBrowser(const std::string& program) {
  char pattern[] = "/tmp/vokra-chromium-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("no temporary profile folder");
  profile_ = pattern;

  int to_browser[2], from_browser[2];
  if (::pipe2(to_browser, O_CLOEXEC) != 0 || ::pipe2(from_browser, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe");
  }
  const std::vector<std::string> args = {
      program,
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-extensions",
      "--disable-default-apps",
      "--disable-domain-reliability",
      "--disable-client-side-phishing-detection",
      "--no-pings",
      "--disable-features=OptimizationHints,MediaRouter,Translate,AutofillServerCommunication",
      // Nothing but the loopback address resolves: no traffic leaves the machine.
      "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
      "--user-data-dir=" + profile_.string(),
      "--remote-debugging-pipe",
      "about:blank",
  };
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setsid();  // its own process group, so that its helpers end with it
    // The browser reads commands on descriptor 3 and writes answers on 4.
    ::dup2(to_browser[0], 3);
    ::dup2(from_browser[1], 4);
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::close_range(5, ~0U, 0);  // nothing else of the test's (its X connections, sockets)
    ::unsetenv("DISPLAY");     // headless: the X server is the test's, not the browser's
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(to_browser[0]);
  ::close(from_browser[1]);
  to_browser_ = to_browser[1];
  from_browser_ = from_browser[0];
  if (pid_ < 0) throw std::runtime_error("cannot start the browser");

  // The page opened at start, and a session attached to it.
  const std::string targets = Send("Target.getTargets", "{}", "");
  const std::size_t page = targets.find("\"type\":\"page\"");
  if (page == std::string::npos) throw std::runtime_error("the browser shows no page");
  const std::size_t begin = targets.rfind('{', page);
  const std::string target_id =
      JsonStringField(targets.substr(begin, targets.find('}', page) - begin + 1), "targetId");
  const std::string attached =
      Send("Target.attachToTarget", "{\"targetId\":" + target_id + ",\"flatten\":true}", "");
  session_ = JsonUnquote(JsonStringField(attached, "sessionId"));
  if (session_.empty()) throw std::runtime_error("cannot attach to the page");
  Command("Page.enable");
  Command("Runtime.enable");
}

HeadlessBrowser::~HeadlessBrowser() {
  if (pid_ > 0) {
    try {
      Send("Browser.close", "{}", "");
    } catch (const std::exception&) {
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid_, SIGKILL);  // helpers that outlived it
  }
  if (to_browser_ >= 0) ::close(to_browser_);
  if (from_browser_ >= 0) ::close(from_browser_);
  std::error_code ignored;
  std::filesystem::remove_all(profile_, ignored);
}

std::string HeadlessBrowser::Send(const std::string& method, const std::string& params_json,
                                  const std::string& session) {
  const int id = next_id_++;
  std::string message =
      "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params_json;
  if (!session.empty()) message += ",\"sessionId\":\"" + session + "\"";
  message += '}';
  message += '\0';
  for (std::size_t sent = 0; sent < message.size();) {
    const ssize_t n = ::write(to_browser_, message.data() + sent, message.size() - sent);
    if (n <= 0) throw std::runtime_error("the browser has gone");
    sent += static_cast<std::size_t>(n);
  }
  const auto deadline = Clock::now() + kCommandTimeout;
  const std::string answer_prefix = "{\"id\":" + std::to_string(id) + ",";
  while (true) {
    std::string reply = ReadMessage(deadline);
    if (reply.rfind(answer_prefix, 0) != 0) continue;  // an event, or another answer
    if (reply.find("\"error\":") != std::string::npos &&
        reply.find("\"result\":") == std::string::npos) {
      throw std::runtime_error(method + " failed: " + reply);
    }
    return reply;
  }
}

std::string HeadlessBrowser::ReadMessage(Clock::time_point deadline) {
  while (true) {
    const std::size_t end = pending_.find('\0');
    if (end != std::string::npos) {
      std::string message = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return message;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) throw std::runtime_error("the browser does not answer");
    pollfd pfd{from_browser_, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[65536];
    const ssize_t n = ::read(from_browser_, buffer, sizeof buffer);
    if (n <= 0) throw std::runtime_error("the browser has gone");
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string HeadlessBrowser::Command(const std::string& method, const std::string& params_json) {
  return Send(method, params_json, session_);
}

void HeadlessBrowser::Navigate(const std::string& url) {
  Command("Page.navigate", "{\"url\":" + JsonQuote(url) + "}");
}

std::string HeadlessBrowser::Evaluate(const std::string& expression) {
  const std::string reply = Command(
      "Runtime.evaluate", "{\"expression\":" + JsonQuote(expression) + ",\"returnByValue\":true}");
  return JsonUnquote(JsonStringField(reply, "value"));
}

bool HeadlessBrowser::WaitFor(const std::string& expression, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const std::string check = "String(!!(" + expression + "))";
  while (Clock::now() < deadline) {
    try {
      if (Evaluate(check) == "true") return true;
    } catch (const std::runtime_error&) {
      // The page is being replaced; ask again.
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void HeadlessBrowser::InsertText(const std::string& json_string) {
  Command("Input.insertText", "{\"text\":" + json_string + "}");
}

void HeadlessBrowser::Click(double x, double y) {
  for (const char* type : {"mousePressed", "mouseReleased"}) {
    Command("Input.dispatchMouseEvent",
            "{\"type\":\"" + std::string(type) + "\",\"x\":" + std::to_string(x) +
                ",\"y\":" + std::to_string(y) + ",\"button\":\"left\",\"clickCount\":1}");
  }
}

}  // namespace vokra::e2e
