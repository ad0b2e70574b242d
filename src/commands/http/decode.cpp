#include "commands/http/decode.h"

#include <brotli/decode.h>

#include <boost/beast/zlib/inflate_stream.hpp>
#include <boost/crc.hpp>
#include <cstdint>

namespace tolvek::http {
namespace {

namespace bz = boost::beast::zlib;
constexpr std::size_t kOutChunk = 64 * 1024;
constexpr std::size_t kMaxGzipHeader = 1 << 20;

// A raw deflate stream in gzip (RFC 1952, one member after another) or zlib
// (RFC 1950) framing, with the check values verified.
class FramedInflate final : public BodyDecoder {
 public:
  explicit FramedInflate(bool gzip) : gzip_(gzip), out_(kOutChunk, '\0') {}

  bool feed(std::string_view in, const Sink& sink) override {
    if (failed_) return false;
    std::string carry;
    while (!in.empty()) {
      started_ = true;
      if (stage_ == Stage::Header) {
        header_.append(in);
        std::size_t used = 0;
        const Parse r = parse_header(used);
        if (r == Parse::Error) return fail();
        if (r == Parse::More) return true;
        carry = header_.substr(used);
        header_.clear();
        in = carry;
        inflater_.reset(15);
        crc_.reset();
        adler_a_ = 1, adler_b_ = 0, isize_ = 0;
        stage_ = Stage::Body;
      } else if (stage_ == Stage::Body) {
        std::size_t used = 0;
        if (!inflate(in, used, sink)) return false;
        in.remove_prefix(used);
      } else {
        const std::size_t need = gzip_ ? 8 : 4;
        const std::size_t take = std::min(need - trailer_.size(), in.size());
        trailer_.append(in.substr(0, take));
        in.remove_prefix(take);
        if (trailer_.size() < need) return true;
        if (!trailer_matches()) return fail();
        trailer_.clear();
        ++members_;
        stage_ = Stage::Header;
        if (!gzip_ && !in.empty()) return fail();
      }
    }
    return true;
  }

  bool finish(const Sink&) override {
    if (failed_) return false;
    return !started_ || (stage_ == Stage::Header && header_.empty() && members_ > 0);
  }

 private:
  enum class Stage { Header, Body, Trailer };
  enum class Parse { More, Error, Done };

  bool fail() {
    failed_ = true;
    return false;
  }

  Parse parse_header(std::size_t& used) {
    const auto* h = reinterpret_cast<const unsigned char*>(header_.data());
    const std::size_t n = header_.size();
    if (!gzip_) {
      if (n < 2) return Parse::More;
      const unsigned cmf = h[0], flg = h[1];
      if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flg) % 31 != 0 || (flg & 0x20)) return Parse::Error;
      used = 2;
      return Parse::Done;
    }
    if ((n >= 1 && h[0] != 0x1F) || (n >= 2 && h[1] != 0x8B) || (n >= 3 && h[2] != 8)) return Parse::Error;
    if (n < 10) return Parse::More;
    const unsigned flags = h[3];
    if (flags & 0xE0) return Parse::Error;
    std::size_t pos = 10;
    if (flags & 0x04) {
      if (n < pos + 2) return Parse::More;
      pos += 2 + (h[pos] | (h[pos + 1] << 8));
      if (n < pos) return Parse::More;
    }
    for (unsigned bit : {0x08u, 0x10u}) {
      if (!(flags & bit)) continue;
      while (pos < n && h[pos] != 0) ++pos;
      if (pos >= n) return n > kMaxGzipHeader ? Parse::Error : Parse::More;
      ++pos;
    }
    if (flags & 0x02) {
      pos += 2;
      if (n < pos) return Parse::More;
    }
    used = pos;
    return Parse::Done;
  }

  void account(const unsigned char* p, std::size_t n) {
    if (gzip_) {
      crc_.process_bytes(p, n);
      isize_ += static_cast<std::uint32_t>(n);
      return;
    }
    for (std::size_t i = 0; i < n; ++i) {
      adler_a_ = (adler_a_ + p[i]) % 65521;
      adler_b_ = (adler_b_ + adler_a_) % 65521;
    }
  }

  // Inflates from `in`; `used` is how much of it was consumed (all of it unless the stream ended).
  bool inflate(std::string_view in, std::size_t& used, const Sink& sink) {
    bz::z_params zs;
    zs.next_in = in.data();
    zs.avail_in = in.size();
    for (;;) {
      zs.next_out = out_.data();
      zs.avail_out = out_.size();
      boost::beast::error_code ec;
      inflater_.write(zs, bz::Flush::none, ec);
      const std::size_t produced = out_.size() - zs.avail_out;
      if (produced) {
        account(reinterpret_cast<const unsigned char*>(out_.data()), produced);
        if (!sink(std::string_view(out_.data(), produced))) return fail();
      }
      if (ec == bz::error::end_of_stream) {
        stage_ = Stage::Trailer;
        break;
      }
      if (ec && ec != bz::error::need_buffers) return fail();
      if (zs.avail_in == 0 && zs.avail_out != 0) break;
      if (ec == bz::error::need_buffers && produced == 0) break;
    }
    used = in.size() - zs.avail_in;
    return true;
  }

  bool trailer_matches() const {
    const auto* t = reinterpret_cast<const unsigned char*>(trailer_.data());
    if (gzip_) {
      const std::uint32_t crc = t[0] | (t[1] << 8) | (t[2] << 16) | (std::uint32_t(t[3]) << 24);
      const std::uint32_t size = t[4] | (t[5] << 8) | (t[6] << 16) | (std::uint32_t(t[7]) << 24);
      return crc == crc_.checksum() && size == isize_;
    }
    const std::uint32_t want = (std::uint32_t(t[0]) << 24) | (t[1] << 16) | (t[2] << 8) | t[3];
    return want == ((adler_b_ << 16) | adler_a_);
  }

  bool gzip_;
  Stage stage_ = Stage::Header;
  bool failed_ = false, started_ = false;
  int members_ = 0;
  std::string header_, trailer_;
  std::string out_;
  bz::inflate_stream inflater_;
  boost::crc_32_type crc_;
  std::uint32_t isize_ = 0, adler_a_ = 1, adler_b_ = 0;
};

class BrotliInflate final : public BodyDecoder {
 public:
  BrotliInflate() : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)), out_(kOutChunk, '\0') {}
  ~BrotliInflate() override { BrotliDecoderDestroyInstance(state_); }

  bool feed(std::string_view in, const Sink& sink) override {
    if (failed_) return false;
    if (in.empty()) return true;
    started_ = true;
    if (done_) return fail();
    std::size_t avail_in = in.size();
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(in.data());
    for (;;) {
      std::size_t avail_out = out_.size();
      auto* next_out = reinterpret_cast<std::uint8_t*>(out_.data());
      const BrotliDecoderResult r =
          BrotliDecoderDecompressStream(state_, &avail_in, &next_in, &avail_out, &next_out, nullptr);
      const std::size_t produced = out_.size() - avail_out;
      if (produced && !sink(std::string_view(out_.data(), produced))) return fail();
      if (r == BROTLI_DECODER_RESULT_ERROR) return fail();
      if (r == BROTLI_DECODER_RESULT_SUCCESS) {
        done_ = true;
        return avail_in == 0 || fail();
      }
      if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return true;
    }
  }

  bool finish(const Sink&) override { return !failed_ && (!started_ || done_); }

 private:
  bool fail() {
    failed_ = true;
    return false;
  }
  BrotliDecoderState* state_;
  std::string out_;
  bool failed_ = false, started_ = false, done_ = false;
};

// Codings listed as applied, undone last-first.
class DecoderChain final : public BodyDecoder {
 public:
  explicit DecoderChain(std::vector<std::unique_ptr<BodyDecoder>> stages) : stages_(std::move(stages)) {}

  bool feed(std::string_view in, const Sink& out) override { return feed_at(0, in, out); }

  bool finish(const Sink& out) override {
    for (std::size_t i = 0; i < stages_.size(); ++i) {
      Sink next = [&, i](std::string_view d) { return feed_at(i + 1, d, out); };
      if (!stages_[i]->finish(next)) return false;
    }
    return true;
  }

 private:
  bool feed_at(std::size_t i, std::string_view in, const Sink& out) {
    if (i == stages_.size()) return out(in);
    Sink next = [&, i](std::string_view d) { return feed_at(i + 1, d, out); };
    return stages_[i]->feed(in, next);
  }
  std::vector<std::unique_ptr<BodyDecoder>> stages_;
};

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::unique_ptr<BodyDecoder> decoder_for(const std::vector<std::string>& content_encodings) {
  std::vector<std::unique_ptr<BodyDecoder>> applied;
  for (const auto& value : content_encodings) {
    std::string_view rest = value;
    while (true) {
      const auto comma = rest.find(',');
      std::string token(trim_ows(rest.substr(0, comma)));
      for (char& c : token)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (token == "gzip")
        applied.push_back(std::make_unique<FramedInflate>(true));
      else if (token == "deflate")
        applied.push_back(std::make_unique<FramedInflate>(false));
      else if (token == "br")
        applied.push_back(std::make_unique<BrotliInflate>());
      else if (!token.empty() && token != "identity")
        return nullptr;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  if (applied.empty()) return nullptr;
  if (applied.size() == 1) return std::move(applied.front());
  std::vector<std::unique_ptr<BodyDecoder>> undo;
  for (auto it = applied.rbegin(); it != applied.rend(); ++it) undo.push_back(std::move(*it));
  return std::make_unique<DecoderChain>(std::move(undo));
}

}  // namespace tolvek::http
