#include "http/dispatcher.h"

#include <exception>
#include <string>

#include "core/errors.h"
#include "files/file_responder.h"
#include "http/input_page.h"
#include "http/text_intake.h"

namespace vokra::http {

namespace {

// The answer after a logged failure, when nothing of the response has left
// yet: the client must not read a failure as success.
void AnswerInternalError(HttpResponse& response) {
  response.body.reset();
  response.content_length = -1;
  response.content_range_start = 0;
  response.content_range_end = 0;
  response.content_range_instance_length = 0;
  response.content_type = "text/html";
  response.SetStatus(500);
  response.content_text =
      "<html><head><title>Error</title></head><body><h1>Internal Server Error</h1></body></html>";
}

}  // namespace

void IdHTTPServer1CommandGet(const DispatchContext& context, HttpRequest& request,
                             HttpResponse& response) {
  // There is no COM to initialise on this platform.
  response.server_software.assign(kServerBanner);
  context.log->Append("- UA:" + request.UserAgent());
  try {
    std::string_view path = TrimControls(request.document);
    if (path == "/") {
      SendInputPage(request, response);
    } else if (path == "/type") {
      TypeReceivedText(context, request, response);
    } else {
      files::ServeDocumentFile(context, request, response);
    }
  } catch (const std::exception& e) {
    context.log->Append(std::string(ClassNameOf(e)) + " - Web Server Error : " + e.what());
    if (!response.HeadersSent()) {
      AnswerInternalError(response);
    } else {
      // Part of the answer has left; the rest of it is unknown to the client.
      response.MarkToClose();
    }
  }
}

}  // namespace vokra::http
