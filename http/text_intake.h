// Text intake: the text posted to "/type" is logged, folded and typed into the
// window under the mouse cursor, and the phone gets a fresh input page.
//
// Threads: runs on the connection thread that carried the submission; two
// intakes may run at once. It keeps no state; typing is serialised by
// keystroke delivery, and log lines go through the event log's own lock.
#pragma once

#include <string>
#include <vector>

#include "http/dispatcher.h"

namespace vokra::http {

// The received text of a request's form field entries: the value of the
// first field, found by name. The name is the first entry's text before its
// first "=" (empty when it has none); the value is the text after the first
// "=" of the first entry that holds a "=" and whose name equals that name
// without regard to case; empty when no entry does. Throws EHttpParamsError
// when there is no entry at all.
std::string ReceivedText(const std::vector<std::string>& form_fields);

// Replaces the six references of E and e with ogonek, dot above and macron by
// plain E or e, each over the whole text, in table order.
std::string FoldEntities(std::string text);

// Logs "- Typed text: **" + text + "**", types the text (folded, untrimmed)
// when it is not blank, logs a typing failure with " - Text typing error : ",
// and answers with the input page in every case. A request without any form
// field throws before anything is logged or sent; the dispatcher reports it.
void TypeReceivedText(const DispatchContext& context, HttpRequest& request, HttpResponse& response);

}  // namespace vokra::http
