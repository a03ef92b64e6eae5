// The input page: the one page the program makes, a text area and a button
// that posts the text to "type". Its text never varies.
#pragma once

#include <string_view>

#include "http/exchange.h"

namespace vokra::http {

extern const std::string_view InputPageHtml;

// Sets the content text to the input page and sends the response at once.
void SendInputPage(HttpRequest& request, HttpResponse& response);

}  // namespace vokra::http
