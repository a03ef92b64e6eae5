// The file responder: answers every path other than "/" and "/type" with a
// file from the program folder, whole (200) or by byte range (206, or 416
// when the file cannot satisfy it), or with the 77-byte not-found page (404).
//
// It runs on the connection thread of the request, up to two at once. It
// writes the listener's keep-alive switch (atomic, the last writer wins) and
// appends whole lines to the event log; everything else belongs to the call.
// The file becomes the response's body and is sent by the listener straight
// from disk, so no file is ever read into memory.
#pragma once

#include "files/path_containment.h"
#include "http/dispatcher.h"

namespace vokra::files {

inline constexpr std::string_view kNoCacheControl =
    "no-cache, no-store, must-revalidate, max-age=0, proxy-revalidate, no-transform, private";

void ServeDocumentFile(const http::DispatchContext& context, http::HttpRequest& request,
                       http::HttpResponse& response);

// The part of ServeDocumentFile after the file was found (FindServedFile):
// the keep-alive step, the range, the content type and the body. It catches
// and logs its own failures and then answers 500 and closes the connection,
// so that a file that vanished after the check leaves no client waiting.
void ServeFoundFile(const http::DispatchContext& context, const http::HttpRequest& request,
                    http::HttpResponse& response, const FoundFile& file);

}  // namespace vokra::files
