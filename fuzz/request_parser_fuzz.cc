// libFuzzer target: any bytes a network can send, read as requests one after
// another as a kept-open connection would, then answered into memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "http/exchange.h"
#include "http/request_reader.h"

namespace {

class NullSink final : public vokra::http::ResponseSink {
 public:
  void Write(std::string_view bytes) override { written += bytes.size(); }
  std::size_t written = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vokra::http;
  if (size < 1) return 0;
  // The first byte picks how the bytes are cut into network reads.
  std::size_t piece = 1 + data[0] % 64;
  StringReader reader(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), piece);
  ListenerLimits limits;
  limits.max_line = 512;
  limits.max_header_lines = 20;
  limits.max_body = 4096;
  for (int i = 0; i < 8 && reader.WaitForRequest(); ++i) {
    HttpRequest request;
    int error = 0;
    if (!ReadRequest(reader, limits, SteadyClock::now() + std::chrono::seconds(1), request, error,
                     [] {})) {
      break;
    }
    NullSink sink;
    HttpResponse response(sink, true, request.method == "HEAD");
    response.server_software = request.UserAgent();
    response.content_text = request.document + request.query;
    for (const std::string& field : request.form_fields) response.content_text += field;
    response.SendNow();
  }
  return 0;
}
