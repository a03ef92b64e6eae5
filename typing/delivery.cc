#include "typing/delivery.h"

namespace vokra::typing {

void PostTextToWindowUnderCursor(TypingPlatform&, std::string_view) {}

}  // namespace vokra::typing
