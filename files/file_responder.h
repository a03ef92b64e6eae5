// The file responder: answers every path other than "/" and "/type" with a
// file from the program folder, whole or by byte range, or with the not-found
// page.
#pragma once

#include "http/dispatcher.h"

namespace vokra::files {

void ServeDocumentFile(const http::DispatchContext& context, http::HttpRequest& request,
                       http::HttpResponse& response);

}  // namespace vokra::files
