#include "typing/platform.h"

namespace vokra::typing {

std::unique_ptr<TypingPlatform> CreateSystemTypingPlatform() { return nullptr; }

}  // namespace vokra::typing
