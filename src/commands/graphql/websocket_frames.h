#pragma once
// RFC 6455 framing for the client side: masked frames out, server frames in
// (reassembled into messages, with size limits and UTF-8 checks on text).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tolvek::websocket {

enum class Opcode : std::uint8_t { Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9, Pong = 0xA };

// One frame with FIN set, masked with `mask`.
std::string client_frame(Opcode op, std::string_view payload, const std::array<unsigned char, 4>& mask);
// The same with a fresh random mask.
std::string client_frame(Opcode op, std::string_view payload);

// A whole message or a control frame from the server.
struct Item {
  enum class Kind { Text, Binary, Ping, Pong, Close };
  Kind kind;
  std::string payload;
};
// The connection must be failed; `text` is the whole error text.
struct Failure {
  std::string text;
};
struct NeedMore {};
using ReadResult = std::variant<NeedMore, Item, Failure>;

class MessageReader {
 public:
  static constexpr std::size_t kMaxFrame = std::size_t{16} << 20;
  static constexpr std::size_t kMaxMessage = std::size_t{64} << 20;

  // Takes the next item from the start of `bytes` (received, not yet consumed).
  // `consumed` is set to the number of bytes used up, also when more are needed
  // (fragments already taken in). After a Failure the reader must not be used again.
  ReadResult next(std::string_view bytes, std::size_t& consumed);

  // At least this many more bytes are needed to finish the frame in progress.
  std::size_t wanted() const { return wanted_; }

 private:
  bool in_message_ = false;
  Opcode message_op_ = Opcode::Text;
  std::string message_;
  std::size_t wanted_ = 2;
};

}  // namespace tolvek::websocket
