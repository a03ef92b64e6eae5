#include "files/file_responder.h"

namespace vokra::files {

// Until files are served, other paths leave the prepared response untouched.
void ServeDocumentFile(const http::DispatchContext&, http::HttpRequest&, http::HttpResponse&) {}

}  // namespace vokra::files
