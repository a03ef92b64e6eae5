#include "files/file_responder.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "core/errors.h"
#include "files/byte_range.h"
#include "files/content_type.h"
#include "files/file_body.h"
#include "files/path_containment.h"

namespace vokra::files {

namespace {

std::string ErrorPage(std::string_view heading) {
  return "<html><head><title>Error</title></head><body><h1>" + std::string(heading) +
         "</h1></body></html>";
}

http::Timestamp Now() {
  return std::chrono::floor<std::chrono::seconds>(http::Clock::now());
}

// After a failure nothing has been sent yet, but the status and the length
// may already promise bytes that will not come. Answer 500 with a short page
// instead and close the connection, so that no client waits for them.
void AnswerServerError(http::HttpResponse& response) {
  response.body.reset();
  response.SetStatus(500);
  response.content_type = "text/html";
  response.content_text = ErrorPage(response.status_text);
  response.content_length = -1;
  response.content_range_start = 0;
  response.content_range_end = 0;
  response.content_range_instance_length = 0;
  response.MarkToClose();
  response.connection = "close";
}

}  // namespace

void ServeDocumentFile(const http::DispatchContext& context, http::HttpRequest& request,
                       http::HttpResponse& response) {
  // Steps 1 and 2: the path, kept inside the program folder.
  std::optional<FoundFile> file = FindServedFile(context.program_folder, request.document);
  if (!file) {
    // Not found: no header is read, nothing is logged, the switch stays.
    response.SetStatus(404);
    response.connection = "close";
    response.content_text = ErrorPage(response.status_text);
    response.SendNow();
    return;
  }
  ServeFoundFile(context, request, response, *file);
}

void ServeFoundFile(const http::DispatchContext& context, const http::HttpRequest& request,
                    http::HttpResponse& response, const FoundFile& file) {
  EventLog& log = *context.log;
  try {
    RangeValues range;
    std::string range_text = request.Header("Range");
    std::string connection_text = request.Header("Connection");

    if (connection_text == "keep-alive") {
      context.keep_alive->store(true);
      response.connection = "keep-alive";
      response.pragma = "no-cache";
      response.cache_control = kNoCacheControl;
      response.date = Now();
      response.last_modified = Now();
      response.accept_ranges = "bytes";
    } else {
      context.keep_alive->store(false);
    }

    log.Append(">>> Range : \"" + range_text + "\" Keep Alive? : \"" + connection_text + "\"");

    if (!range_text.empty()) ApplyByteRange(file, range_text, response, log, range);

    std::string extension = ExtensionOf(request.document);
    log.Append("** The File Extension is : " + extension);

    // A 416 sends no byte, so the file is not opened for it.
    OpenedFile opened;
    if (!range.unsatisfiable) opened = file.Open();

    if (std::optional<std::string_view> type = ContentTypeFor(extension)) {
      response.content_type = *type;
    }
    log.Append("** The mime type has been set.");

    if (range.rangstartv >= 0) {
      response.body = ReadRangeBody(std::move(opened), range, log);
    } else if (!range.unsatisfiable) {
      // The size is taken on the open file, so the announced length is what
      // this very file holds now.
      response.body = std::make_unique<FileBody>(std::move(opened.fd), 0, opened.size);
    }
  } catch (const std::exception& e) {
    log.Append(std::string(ClassNameOf(e)) + " - Web Server Error : " + e.what());
    AnswerServerError(response);
  }
}

}  // namespace vokra::files
