// Text intake: the text posted to "/type" is logged, folded and typed into the
// window under the mouse cursor, and the phone gets a fresh input page.
#pragma once

#include <string>

#include "http/dispatcher.h"

namespace vokra::http {

// Replaces the six references of E and e with ogonek, dot above and macron by
// plain E or e, in table order.
std::string FoldEntities(std::string text);

void TypeReceivedText(const DispatchContext& context, HttpRequest& request,
                      HttpResponse& response);

}  // namespace vokra::http
