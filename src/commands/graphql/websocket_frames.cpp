/*
 * Builds masked client frames and turns the server's byte stream back into whole messages and
 * control frames. The caller passes the received but unconsumed bytes to MessageReader::next on
 * each pass and gets one item, a failure, or a request for more. Between calls the reader keeps
 * only the state of a fragmented data message: its opcode and the payload gathered so far.
 * Fragments already taken in are counted as consumed, so the caller drops them from its buffer.
 */
#include "commands/graphql/websocket_frames.h"

#include "util/random.h"
#include "util/utf8.h"

namespace tolvek::websocket {
namespace {

Failure protocol_error(std::string_view detail) { return {"WebSocket protocol error: " + std::string(detail)}; }

// Reads, for example, "Space limit exceeded: Frame too long: 20000000 > 16777216".
Failure too_long(std::string_view what, std::uint64_t size, std::size_t limit) {
  return {"Space limit exceeded: " + std::string(what) + " too long: " + std::to_string(size) + " > " +
          std::to_string(limit)};
}

// Opcodes 0 to 2 are data frames and 8 to 0xA are control frames; 3 to 7 and 0xB to 0xF are
// reserved and rejected.
bool known_opcode(unsigned op) { return op <= 0x2 || (op >= 0x8 && op <= 0xA); }

Item::Kind kind_of(Opcode op) {
  switch (op) {
    case Opcode::Binary: return Item::Kind::Binary;
    case Opcode::Close: return Item::Kind::Close;
    case Opcode::Ping: return Item::Kind::Ping;
    case Opcode::Pong: return Item::Kind::Pong;
    default: return Item::Kind::Text;
  }
}

}  // namespace

// The first byte is FIN plus the opcode. The second byte sets the mask bit and carries a 7-bit
// length, or 126 followed by 16 bits, or 127 followed by 64 bits big-endian. The four mask bytes
// come next, then payload byte i XORed with mask[i % 4]. A 5-byte payload gives 2+4+5 = 11 bytes;
// a 300-byte payload has the length bytes 0xFE, 0x01, 0x2C.
std::string client_frame(Opcode op, std::string_view payload, const std::array<unsigned char, 4>& mask) {
  std::string out;
  out.reserve(payload.size() + 14);
  out.push_back(static_cast<char>(0x80 | static_cast<unsigned>(op)));
  const std::uint64_t n = payload.size();
  if (n < 126) {
    out.push_back(static_cast<char>(0x80 | n));
  } else if (n <= 0xFFFF) {
    out.push_back(static_cast<char>(0x80 | 126));
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(n & 0xFF));
  } else {
    out.push_back(static_cast<char>(0x80 | 127));
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xFF));
  }
  for (unsigned char m : mask) out.push_back(static_cast<char>(m));
  for (std::size_t i = 0; i < payload.size(); ++i)
    out.push_back(static_cast<char>(static_cast<unsigned char>(payload[i]) ^ mask[i & 3]));
  return out;
}

std::string client_frame(Opcode op, std::string_view payload) {
  const std::string r = random_bytes(4);
  std::array<unsigned char, 4> mask{};
  for (std::size_t i = 0; i < 4; ++i) mask[i] = static_cast<unsigned char>(r[i]);
  return client_frame(op, payload, mask);
}

// consumed is reset on every call and only grows by whole frames. When a fragment is appended to
// message_ and the loop goes on to a frame that is not complete yet, consumed still includes the
// fragment.
ReadResult MessageReader::next(std::string_view bytes, std::size_t& consumed) {
  consumed = 0;
  for (;;) {
    const std::string_view view = bytes.substr(consumed);
    if (view.size() < 2) {
      wanted_ = 2 - view.size();
      return NeedMore{};
    }
    const auto b0 = static_cast<unsigned char>(view[0]);
    const auto b1 = static_cast<unsigned char>(view[1]);
    const bool fin = b0 & 0x80;
    const unsigned op = b0 & 0x0F;
    if (b0 & 0x70) return protocol_error("Reserved bits are non-zero");
    if (!known_opcode(op)) return protocol_error("Unknown opcode " + std::to_string(op));
    if (b1 & 0x80) return protocol_error("Received a masked frame from the server");
    const unsigned len7 = b1 & 0x7F;
    // A header is 2 bytes, or 4 when the 7-bit length is 126, or 10 when it is 127; the server's
    // frames carry no mask key.
    const std::size_t header = 2 + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0);
    if (view.size() < header) {
      wanted_ = header - view.size();
      return NeedMore{};
    }
    std::uint64_t len = len7;
    if (len7 >= 126) {
      len = 0;
      for (std::size_t i = 2; i < header; ++i) len = (len << 8) | static_cast<unsigned char>(view[i]);
      // A 64-bit length must have its top bit clear.
      if (len >> 63) return protocol_error("Invalid frame length");
    }
    const auto opcode = static_cast<Opcode>(op);
    const bool control = op >= 0x8;
    if (control) {
      if (!fin) return protocol_error("Fragmented control frame");
      if (len > 125) return protocol_error("Control frame too big (payload must be 125 bytes or less)");
    } else {
      if (opcode == Opcode::Continuation && !in_message_)
        return protocol_error("Continuation frame but nothing to continue");
      if (opcode != Opcode::Continuation && in_message_)
        return protocol_error("Expected a continuation frame, got a new data frame");
      if (len > kMaxFrame) return too_long("Frame", len, kMaxFrame);
      // The size counts the fragments gathered so far, so a message stays within kMaxMessage even
      // when each of its frames is small.
      const std::uint64_t total = (in_message_ ? message_.size() : 0) + len;
      if (total > kMaxMessage) return too_long("Message", total, kMaxMessage);
    }
    // Example: a 4-byte header announcing 100 bytes, with 50 in view, sets wanted_ to 54.
    if (view.size() - header < len) {
      wanted_ = static_cast<std::size_t>(header + len - view.size());
      return NeedMore{};
    }
    const std::string_view payload = view.substr(header, static_cast<std::size_t>(len));
    consumed += header + static_cast<std::size_t>(len);
    // The next thing expected is a new frame header, which needs at least 2 bytes.
    wanted_ = 2;
    if (control) return Item{kind_of(opcode), std::string(payload)};

    if (opcode != Opcode::Continuation) {
      message_op_ = opcode;
      if (fin) {
        // UTF-8 is checked only on the whole message, because fragments may split a code point.
        if (opcode == Opcode::Text && !is_valid_utf8(payload)) return Failure{"UTF-8 encoding error"};
        return Item{kind_of(opcode), std::string(payload)};
      }
      in_message_ = true;
      message_.assign(payload);
      // Goes on to the next frame in the same bytes instead of returning, so several buffered
      // fragments are joined in one call.
      continue;
    }
    message_.append(payload);
    if (!fin) continue;
    in_message_ = false;
    if (message_op_ == Opcode::Text && !is_valid_utf8(message_)) return Failure{"UTF-8 encoding error"};
    Item item{kind_of(message_op_), std::move(message_)};
    message_.clear();
    return item;
  }
}

}  // namespace tolvek::websocket
