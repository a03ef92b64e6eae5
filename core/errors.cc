#include "core/errors.h"

#include <cstring>
#include <new>

namespace vokra {

EOSError SystemError(int error_code) {
  if (error_code == 0) {
    return EOSError("Un appel \xE0 une fonction du syst\xE8me d'exploitation a \xE9\x63hou\xE9", 0);
  }
  std::string message = "Erreur syst\xE8me.  Code : " + std::to_string(error_code) + ".\r\n";
  message += std::strerror(error_code);
  return EOSError(std::move(message), error_code);
}

const char* ClassNameOf(const std::exception& e) noexcept {
  if (auto* ours = dynamic_cast<const Exception*>(&e)) return ours->ClassName();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "EOutOfMemory";
  return "Exception";
}

}  // namespace vokra
