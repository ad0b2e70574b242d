#pragma once
#include <exception>
#include <string>

namespace tolvek {
// Thrown by a command (or its argument reader) to reject the call with `text`.
class Rejection : public std::exception {
 public:
  explicit Rejection(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }
  const std::string& text() const noexcept { return text_; }

 private:
  std::string text_;
};
}  // namespace tolvek
