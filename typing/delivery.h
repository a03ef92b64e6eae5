// Keystroke delivery: types a text, one character per byte, into the window
// under the mouse cursor, then Enter.
#pragma once

#include <string_view>

#include "typing/platform.h"

namespace vokra::typing {

// Posts every byte of `text` (never empty) to the window under the cursor,
// looked up afresh for each byte, then character 13 to the last byte's target.
// Throws EOSError when the cursor cannot be read; the bytes before stay
// posted. Two calls that overlap in time are serialised.
void PostTextToWindowUnderCursor(TypingPlatform& platform, std::string_view text);

}  // namespace vokra::typing
