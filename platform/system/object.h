// Root object and root exception of the platform layer, with the few
// platform errors the engines raise or catch by class.
#pragma once

#include <exception>
#include <string>

namespace platform {

// The root of every class hierarchy that is freed through a base pointer.
class TObject {
  public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;
};

// The root exception: an English (or engine-formatted) message as 8-bit text.
class Exception : public std::exception {
  public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }
    void SetMessage(std::string message) { FMessage = std::move(message); }

  private:
    std::string FMessage;
};

// A text that does not convert to the requested kind (numbers, dates, colours).
class EConvertError : public Exception {
  public:
    using Exception::Exception;
};

// The silent abort: unwinds an operation without a message being shown.
class EAbort : public Exception {
  public:
    EAbort() : Exception("Operation aborted") {}
    using Exception::Exception;
};

// Raises the silent abort.
[[noreturn]] void Abort();

}  // namespace platform
