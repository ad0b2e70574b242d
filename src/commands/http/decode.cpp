/*
 * Builds streaming decoders for gzip, deflate and br response bodies, and chains them when a body
 * carries more than one coding. decoder_for splits the Content-Encoding values into tokens and
 * makes one stage per known coding. When there are several, it wraps them in a DecoderChain in
 * reverse order, so the last-applied coding is undone first. Each stage drains decoded bytes
 * through a 64 KiB buffer into the sink given to feed, and in a chain the sink of stage i is the
 * feed of stage i+1. A caller feeds every received piece, then calls finish once to learn whether
 * each stage reached its stream's end.
 */
#include "commands/http/decode.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace tolvek::http {
namespace {

constexpr std::size_t kOutChunk = 64 * 1024;
// Input consumed while a gzip header is still unfinished may not exceed this many bytes, or the
// stream fails.
constexpr std::size_t kMaxGzipHeader = 1 << 20;
// avail_in is a zlib uInt, so a larger view is handed to inflate in slices of at most this size.
constexpr std::size_t kMaxFeed = 1u << 30;  // what one inflate call is handed at most

// A deflate stream in gzip framing (one member after another, as gzip writes appended files)
// or in zlib framing; zlib reads the headers and checks the CRC, length or Adler sum.
class ZlibInflate final : public BodyDecoder {
 public:
  explicit ZlibInflate(bool gzip) : gzip_(gzip), out_(kOutChunk, '\0') {
    // windowBits 15 plus 16 asks zlib for gzip framing. A failed init leaves ready_ false, and
    // feed then fails on the first non-empty input.
    ready_ = inflateInit2(&zs_, gzip ? 15 + 16 : 15) == Z_OK;
    watch_header();
  }
  ~ZlibInflate() override {
    if (ready_) inflateEnd(&zs_);
  }

  bool feed(std::string_view in, const Sink& sink) override {
    if (failed_) return false;
    if (!ready_) return in.empty() || fail();
    while (!in.empty()) {
      const std::size_t take = std::min(in.size(), kMaxFeed);
      if (!inflate_some(in.substr(0, take), sink)) return false;
      in.remove_prefix(take);
    }
    return true;
  }

  // Input that began a member must have ended it.
  bool finish(const Sink&) override { return !failed_ && !in_member_; }

 private:
  bool fail() {
    failed_ = true;
    return false;
  }

  // The gzip header is followed, so one whose name or comment never ends is refused
  // instead of being read on for the whole body.
  void watch_header() {
    if (!gzip_ || !ready_) return;
    header_ = gz_header{};
    header_bytes_ = 0;
    inflateGetHeader(&zs_, &header_);
  }

  bool inflate_some(std::string_view in, const Sink& sink) {
    zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs_.avail_in = static_cast<uInt>(in.size());
    bool more_out = false;  // the last call filled the output: zlib may hold more
    // The loop goes on while input is left or the last call filled the buffer, since zlib may
    // still hold output it has not written.
    while (zs_.avail_in > 0 || more_out) {
      if (!in_member_) {
        // Bytes after a finished stream: the next gzip member; zlib framing has one stream only.
        if (members_ > 0) {
          // Only gzip allows another stream after an end, so trailing bytes in zlib framing fail,
          // as does a reset that zlib refuses.
          if (!gzip_ || inflateReset(&zs_) != Z_OK) return fail();
          watch_header();
        }
        in_member_ = true;
      }
      zs_.next_out = reinterpret_cast<Bytef*>(out_.data());
      zs_.avail_out = static_cast<uInt>(out_.size());
      const uInt in_before = zs_.avail_in;
      const int r = inflate(&zs_, Z_NO_FLUSH);
      const std::size_t produced = out_.size() - zs_.avail_out;
      more_out = zs_.avail_out == 0;
      if (produced && !sink(std::string_view(out_.data(), produced))) return fail();
      // A finished member clears in_member_ and is counted. If input is left, the next turn starts
      // a new member. If none is left, the loop ends because more_out was dropped.
      if (r == Z_STREAM_END) {
        in_member_ = false;
        ++members_;
        more_out = false;
        continue;
      }
      if (r != Z_OK && r != Z_BUF_ERROR) return fail();
      // While zlib reports the header unfinished, consumed input is added up. For example, a file
      // name that runs past 1 MiB without its terminating zero fails before any data is reached.
      if (gzip_ && header_.done == 0) {
        header_bytes_ += in_before - zs_.avail_in;
        if (header_bytes_ > kMaxGzipHeader) return fail();
      }
      // This is not a failure: returning true lets the next feed carry on from where zlib stopped.
      if (r == Z_BUF_ERROR && produced == 0) break;  // nothing more can be done with this input
    }
    return true;
  }

  bool gzip_;
  bool ready_ = false, failed_ = false, in_member_ = false;
  int members_ = 0;
  z_stream zs_{};
  gz_header header_{};
  std::size_t header_bytes_ = 0;
  std::string out_;
};

class BrotliInflate final : public BodyDecoder {
 public:
  BrotliInflate() : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)), out_(kOutChunk, '\0') {}
  ~BrotliInflate() override { BrotliDecoderDestroyInstance(state_); }

  bool feed(std::string_view in, const Sink& sink) override {
    if (failed_) return false;
    if (in.empty()) return true;
    started_ = true;
    // A brotli body holds a single stream, so any further non-empty input after it completed
    // fails.
    if (done_) return fail();
    std::size_t avail_in = in.size();
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(in.data());
    // The loop repeats only while brotli reports that it needs more output, with the buffer
    // drained into the sink on each turn.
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
        // Bytes left over after the stream's end fail the body.
        return avail_in == 0 || fail();
      }
      if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return true;
    }
  }

  // A body that never received input counts as complete; one that started must have reached its
  // stream's end.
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

  // Stages finish front to back, each with a sink feeding the next stage. Anything a stage flushes
  // while finishing therefore still passes through later stages before those finish.
  bool finish(const Sink& out) override {
    for (std::size_t i = 0; i < stages_.size(); ++i) {
      Sink next = [&, i](std::string_view d) { return feed_at(i + 1, d, out); };
      if (!stages_[i]->finish(next)) return false;
    }
    return true;
  }

 private:
  // The index stages_.size() stands for the caller's sink. Each lambda captures i by value and out
  // by reference, so it is valid only during this call.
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

// Each header value may list comma-separated tokens, which are trimmed of spaces and tabs and
// lowercased in ASCII; empty tokens and identity are skipped. For example, the values {"gzip",
// "BR"} give the stages [gzip, br], which are reversed to [br, gzip]. Any other token returns
// null, so the whole body passes through undecoded.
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
        applied.push_back(std::make_unique<ZlibInflate>(true));
      else if (token == "deflate")
        applied.push_back(std::make_unique<ZlibInflate>(false));
      else if (token == "br")
        applied.push_back(std::make_unique<BrotliInflate>());
      else if (!token.empty() && token != "identity")
        return nullptr;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  if (applied.empty()) return nullptr;
  // A single coding needs no chain.
  if (applied.size() == 1) return std::move(applied.front());
  std::vector<std::unique_ptr<BodyDecoder>> undo;
  for (auto it = applied.rbegin(); it != applied.rend(); ++it) undo.push_back(std::move(*it));
  return std::make_unique<DecoderChain>(std::move(undo));
}

}  // namespace tolvek::http
