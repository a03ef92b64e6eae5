// The request dispatcher: every HEAD, GET and POST request passes through
// IdHTTPServer1CommandGet on its connection thread. It stamps the server
// banner, logs the user agent and routes by the trimmed document path: "/" to
// the input page, "/type" to text intake, anything else to the file
// responder. Failures of the routed work are caught here and logged as one line.
#pragma once

#include <atomic>
#include <filesystem>

#include "core/event_log.h"
#include "http/exchange.h"

namespace vokra::typing {
class TypingPlatform;
}

namespace vokra::http {

inline constexpr std::string_view kServerBanner = "VOKRA-by-brannoval.01";

// What the request Parts share; set up once by the owner of the listener and
// only read by connection threads.
struct DispatchContext {
  EventLog* log = nullptr;
  std::atomic<bool>* keep_alive = nullptr;  // the listener's switch
  // The folder files are served from, ending with a path separator.
  std::filesystem::path program_folder;
  // Where typed text goes; null types nothing.
  typing::TypingPlatform* typer = nullptr;
};

void IdHTTPServer1CommandGet(const DispatchContext& context, HttpRequest& request,
                             HttpResponse& response);

}  // namespace vokra::http
