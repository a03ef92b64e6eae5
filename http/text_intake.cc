#include "http/text_intake.h"

#include <array>
#include <exception>
#include <string_view>
#include <utility>

#include "core/errors.h"
#include "http/input_page.h"
#include "typing/delivery.h"

namespace vokra::http {

namespace {

// The references that a browser sends for the E letters outside ISO-8859-1,
// in the order they are replaced.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kFoldTable = {{
    {"&#280;", "E"},  // capital E with ogonek
    {"&#278;", "E"},  // capital E with dot above
    {"&#274;", "E"},  // capital E with macron
    {"&#281;", "e"},  // small e with ogonek
    {"&#279;", "e"},  // small e with dot above
    {"&#275;", "e"},  // small e with macron
}};

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t found; (found = text.find(from, start)) != std::string::npos;
       start = found + from.size()) {
    out.append(text, start, found - start);
    out.append(to);
  }
  if (start == 0) return;  // nothing replaced
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

}  // namespace

std::string ReceivedText(const std::vector<std::string>& form_fields) {
  if (form_fields.empty()) {
    throw EHttpParamsError("La requ\xEAte ne porte aucun champ de formulaire");
  }
  const std::string& first = form_fields.front();
  const std::size_t first_equals = first.find('=');
  const std::string_view name = first_equals == std::string::npos
                                    ? std::string_view()
                                    : std::string_view(first).substr(0, first_equals);
  for (const std::string& entry : form_fields) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;  // an entry without "=" has no name to match
    if (EqualsIgnoreCase(std::string_view(entry).substr(0, equals), name)) {
      return entry.substr(equals + 1);
    }
  }
  return std::string();
}

std::string FoldEntities(std::string text) {
  for (const auto& [reference, letter] : kFoldTable) ReplaceAll(text, reference, letter);
  return text;
}

void TypeReceivedText(const DispatchContext& context, HttpRequest& request,
                      HttpResponse& response) {
  const std::string text = ReceivedText(request.form_fields);
  if (context.log) context.log->Append("- Typed text: **" + text + "**");
  try {
    // Blank means nothing but characters of code 32 or less; the text itself
    // is typed untrimmed, with its blanks and line breaks.
    if (!TrimControls(text).empty()) {
      const std::string folded = FoldEntities(text);
      if (context.typer) typing::PostTextToWindowUnderCursor(*context.typer, folded);
    }
  } catch (const std::exception& e) {
    if (context.log) {
      context.log->Append(std::string(ClassNameOf(e)) + " - Text typing error : " + e.what());
    }
  }
  SendInputPage(request, response);
}

}  // namespace vokra::http
