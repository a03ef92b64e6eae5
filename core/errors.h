// The program's own failures. Every failure that reaches a log line is one of
// these: it reports the class name that the line starts with ("EOSError",
// "EConvertError", ...), so the name travels with the object and no caller has
// to guess it from the C++ type.
#pragma once

#include <exception>
#include <string>

namespace vokra {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  std::string message_;
};

#define VOKRA_EXCEPTION_CLASS(Name, Base)                                   \
  class Name : public Base {                                                \
   public:                                                                  \
    using Base::Base;                                                       \
    const char* ClassName() const noexcept override { return #Name; }       \
  }

VOKRA_EXCEPTION_CLASS(EConvertError, Exception);
VOKRA_EXCEPTION_CLASS(EStreamError, Exception);
VOKRA_EXCEPTION_CLASS(EFOpenError, EStreamError);
VOKRA_EXCEPTION_CLASS(EReadError, EStreamError);
VOKRA_EXCEPTION_CLASS(EOutOfMemory, Exception);
VOKRA_EXCEPTION_CLASS(EIdException, Exception);
VOKRA_EXCEPTION_CLASS(EIdSocketError, EIdException);
VOKRA_EXCEPTION_CLASS(EIdCouldNotBindSocket, EIdException);
VOKRA_EXCEPTION_CLASS(EIdConnClosedGracefully, EIdException);
VOKRA_EXCEPTION_CLASS(EHttpParamsError, Exception);

// An operating-system failure; carries the system's error code (0 when the
// system gave none).
class EOSError : public Exception {
 public:
  EOSError(std::string message, int error_code)
      : Exception(std::move(message)), error_code_(error_code) {}
  const char* ClassName() const noexcept override { return "EOSError"; }
  int ErrorCode() const noexcept { return error_code_; }

 private:
  int error_code_;
};

// Builds the EOSError for a failed system call, with the system's message form:
// "Erreur système.  Code : <n>." CR LF <description>, or the generic text when
// the system gave no code.
EOSError SystemError(int error_code);

// The class name and message of any exception caught at a request boundary.
// Exceptions that are not ours are named as the platform names its own
// (std::bad_alloc is "EOutOfMemory").
const char* ClassNameOf(const std::exception& e) noexcept;

}  // namespace vokra
