// Keystroke delivery: types a text, one character per byte, into the window
// under the mouse cursor, then Enter.
//
// Threads: called on the connection thread that carries the text. Deliveries
// are serialised process-wide: when two overlap in time, the second waits
// until the first has typed its last byte and its Enter, so two texts never
// interleave in the target window.
#pragma once

#include <string_view>

#include "typing/platform.h"

namespace vokra::typing {

// Posts every byte of `text` to the window under the cursor, looked up afresh
// for each byte, then character 13 to the last byte's target. Throws EOSError
// when the cursor cannot be read; the bytes before stay posted and no Enter
// follows. An empty text types nothing, not even the Enter.
void PostTextToWindowUnderCursor(TypingPlatform& platform, std::string_view text);

}  // namespace vokra::typing
