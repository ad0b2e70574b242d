#pragma once
// Streaming decoders of the response content codings the engine asks for
// (gzip, deflate, br); bodies in any other coding pass through unchanged.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek::http {

class BodyDecoder {
 public:
  // Receives decoded bytes; returns false to stop.
  using Sink = std::function<bool(std::string_view)>;
  virtual ~BodyDecoder() = default;
  // False on malformed input, or when the sink stopped.
  virtual bool feed(std::string_view in, const Sink& out) = 0;
  // False when the stream ended early (input was given but never completed).
  virtual bool finish(const Sink& out) = 0;
};

// For the values of a response's Content-Encoding headers, in arrival order: a
// decoder that undoes them, or null when the body is taken as it is (no coding,
// only "identity", or a coding other than gzip, deflate and br).
std::unique_ptr<BodyDecoder> decoder_for(const std::vector<std::string>& content_encodings);

}  // namespace tolvek::http
