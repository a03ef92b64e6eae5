#include "http/text_intake.h"

#include "http/input_page.h"

namespace vokra::http {

std::string FoldEntities(std::string text) { return text; }

void TypeReceivedText(const DispatchContext&, HttpRequest& request, HttpResponse& response) {
  SendInputPage(request, response);
}

}  // namespace vokra::http
