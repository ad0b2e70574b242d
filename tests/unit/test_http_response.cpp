// The response object's building blocks: header folding, body classes, sizes,
// redirect rules, content decoders and the body sink's spill to the artifact store.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "commands/artifacts/store.h"
#include "commands/http/body.h"
#include "commands/http/decode.h"
#include "commands/http/redirects.h"
#include "commands/http/response.h"
#include "util/sha256.h"
#include "http/support/http_servers.h"

namespace tolvek::http {

// The hop loop's rule of which heads it follows; no header names it, since nothing but the
// loop (in transfer.cpp) may decide that.
std::optional<std::string> followable_location(const ResponseHead& head);

namespace {

namespace th = testing::http;

TEST(HttpHead, FoldingKeepsOrderLowerCasesAndJoinsRepeats) {
  HeaderList h = {{"Set-Cookie", "a=1"}, {"X-Odd", "caf\xc3\xa9"}, {"set-cookie", "b=2"}, {"SET-COOKIE", "c=3"},
                  {"X-Tab", "a\tb"},    {"X-Ctl", "a\x01"}};
  EXPECT_EQ(fold_headers(h), json::parse(R"({"set-cookie":["a=1","b=2","c=3"],"x-ctl":"","x-odd":"","x-tab":"a\tb"})"));
  EXPECT_EQ(first_header(h, "set-cookie"), "a=1");
  EXPECT_EQ(header_values(h, "SET-cookie").size(), 3u);
}

TEST(HttpResponse, TextualContentTypes) {
  struct Case {
    std::optional<std::string> type;
    bool textual;
  } cases[] = {{"text/plain", true},
               {"TEXT/HTML; charset=UTF-8", true},
               {"application/json", true},
               {"application/problem+json; charset=utf-8", true},
               {"application/xml", true},
               {"application/javascript", true},
               {"application/graphql-response+json", true},
               {"application/x-www-form-urlencoded", true},
               {"multipart/form-data; boundary=xml", true},
               {"image/png", false},
               {"application/octet-stream", false},
               {"texts/plain", false},
               {"text/pl\xc3\xa4in", false},
               {std::nullopt, false}};
  for (const auto& c : cases) {
    HeaderList h;
    if (c.type) h.emplace_back("Content-Type", *c.type);
    h.emplace_back("content-type", "text/plain");  // only the first one counts
    if (!c.type) h.clear();
    EXPECT_EQ(is_textual(h), c.textual) << c.type.value_or("(none)");
  }
}

TEST(HttpResponse, RequestHeadSize) {
  auto size = [](std::string method_text, std::string url, std::map<std::string, std::string> headers) {
    PreparedRequest p;
    p.method_text = std::move(method_text);
    p.url = std::move(url);
    p.payload_headers = std::move(headers);
    return request_head_size(p);
  };
  auto len = [](const std::string& s) { return s.size() + 2; };
  EXPECT_EQ(size("GET", "http://h.test/a?b", {}), len("GET /a?b HTTP/1.1\r\nhost: h.test\r\n"));
  EXPECT_EQ(size("GET", "http://h.test:80/", {}), len("GET / HTTP/1.1\r\nhost: h.test\r\n"));
  EXPECT_EQ(size("GET", "https://h.test:8443/?", {}), len("GET /? HTTP/1.1\r\nhost: h.test:8443\r\n"));
  EXPECT_EQ(size("GET ME", "nonsense", {{"a", "b"}}), len("GET ME / HTTP/1.1\r\na: b\r\n"));
  EXPECT_EQ(size("POST", "http://h.test/", {{"Host", "x"}, {"k", ""}}), len("POST / HTTP/1.1\r\nHost: x\r\nk: \r\n"));
  EXPECT_EQ(size("\xc3\x89", "http://h.test/", {}), len("\xc3\x89 / HTTP/1.1\r\nhost: h.test\r\n"));
}

TEST(HttpResponse, ResponseHeadSize) {
  json folded = {{"a", "1"}, {"set-cookie", {"x", "yz"}}};
  const std::string lines = "a: 1\r\nset-cookie: x\r\nset-cookie: yz\r\n";
  EXPECT_EQ(response_head_size(200, false, folded), std::string("HTTP/1.1 200 OK\r\n" + lines).size() + 2);
  EXPECT_EQ(response_head_size(200, true, folded), std::string("HTTP/2 200 OK\r\n" + lines).size() + 2);
  EXPECT_EQ(response_head_size(599, false, json::object()), std::string("HTTP/1.1 599 \r\n").size() + 2);
}

TEST(HttpRedirects, WhatIsFollowed) {
  auto head = [](long status, HeaderList h) {
    ResponseHead r;
    r.status = status;
    r.headers = std::move(h);
    return r;
  };
  for (long s : {301, 302, 303, 307, 308}) EXPECT_EQ(followable_location(head(s, {{"Location", "/x"}})), "/x");
  for (long s : {300, 304, 305, 306, 200}) EXPECT_FALSE(followable_location(head(s, {{"Location", "/x"}})));
  EXPECT_FALSE(followable_location(head(302, {})));
  EXPECT_FALSE(followable_location(head(302, {{"Location", "/\xc3\xa9"}})));
  EXPECT_EQ(followable_location(head(302, {{"location", "/a"}, {"Location", "/b"}})), "/a");
  EXPECT_TRUE(turns_into_get(303));
  EXPECT_FALSE(turns_into_get(307));
  EXPECT_EQ(redirect_cookies(head(302, {{"Set-Cookie", "a=1"}, {"set-cookie", "b=\xc3\xa9"}, {"Set-Cookie", "c=3"}})),
            (std::vector<std::string>{"a=1", "c=3"}));
}

TEST(HttpRedirects, NextUrl) {
  struct Case {
    std::string current, location, next;
  } cases[] = {
      {"http://h.test:81/a/b?c", "/x?y", "http://h.test:81/x?y"},
      {"http://h.test/a/b", "c", "http://h.test/a/c"},
      {"http://h.test/a", "HTTPS://Other.Test/p", "https://other.test/p"},
      {"http://h.test/a", "https://x.test/a b|", "https://x.test/a b|"},
      {"http://h.test/a", "http://", "http://"},
      {"https://h.test/a", "//cdn.test/x", "https://cdn.test/x"},
      {"not a url", "/x", "/x"},
      {"http://h.test/", "http://[bad/", "http://[bad/"},
      {"http://h.test/", "foo://[bad", "foo://[bad"},
  };
  for (const auto& c : cases) EXPECT_EQ(next_url(c.current, c.location), c.next) << c.location;
}

TEST(HttpRedirects, CredentialsStayWithTheirOrigin) {
  struct Case {
    std::string from, to;
    bool keep;
  } cases[] = {
      {"http://h.test/a", "http://h.test/b", true},     {"http://h.test/a", "http://h.test:80/b", true},
      {"http://h.test/a", "http://h.test:81/b", false}, {"http://h.test/a", "http://i.test/b", false},
      {"http://h.test/a", "https://h.test/b", false},   {"https://h.test/a", "http://h.test/b", false},
      {"https://h.test/a", "https://h.test/b", true},   {"http://h.test/a", "not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(keeps_credentials(c.from, c.to), c.keep) << c.from << " " << c.to;
  HeaderList h = {{"authorization", "a"}, {"cookie", "c"}, {"proxy-authorization", "p"}, {"x", "1"}};
  drop_credentials(h);
  EXPECT_EQ(h, (HeaderList{{"x", "1"}}));
}

// ---------------------------------------------------------------- decoders

class HttpDecode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string(th::make_temp_dir("tolvek-decode"));
    plain_ = new std::string;
    for (int i = 0; i < 5000; ++i) *plain_ += "line " + std::to_string(i) + " of the decoded text\n";
    th::write_file(*dir_ + "/a", *plain_);
    ASSERT_EQ(th::run_program({"gzip", "-k", "-f", *dir_ + "/a"}), 0);
    ASSERT_EQ(th::run_program({"brotli", "-f", "-o", *dir_ + "/a.br", *dir_ + "/a"}), 0);
  }
  static void TearDownTestSuite() { th::run_program({"rm", "-rf", *dir_}); }
  static std::string coded(const std::string& ext) { return th::read_file(*dir_ + "/a." + ext); }

  // Feeds `in` in pieces of `step` bytes; nullopt on a decoding failure.
  static std::optional<std::string> decode(const std::vector<std::string>& codings, const std::string& in,
                                           std::size_t step) {
    auto d = decoder_for(codings);
    if (!d) return in;
    std::string out;
    BodyDecoder::Sink sink = [&](std::string_view b) {
      out.append(b);
      return true;
    };
    for (std::size_t i = 0; i < in.size(); i += step)
      if (!d->feed(std::string_view(in).substr(i, step), sink)) return std::nullopt;
    if (!d->finish(sink)) return std::nullopt;
    return out;
  }
  static std::string* dir_;
  static std::string* plain_;
};
std::string* HttpDecode::dir_ = nullptr;
std::string* HttpDecode::plain_ = nullptr;

TEST_F(HttpDecode, GzipAndBrotliInAnyChunking) {
  for (std::size_t step : {1u, 7u, 4096u, 1u << 20}) {
    EXPECT_EQ(decode({"gzip"}, coded("gz"), step), *plain_) << step;
    EXPECT_EQ(decode({"br"}, coded("br"), step), *plain_) << step;
  }
  EXPECT_EQ(decode({" GZIP "}, coded("gz"), 100), *plain_);
  EXPECT_EQ(decode({"identity", "gzip"}, coded("gz"), 100), *plain_);
  // Two gzip members make one body.
  EXPECT_EQ(decode({"gzip"}, coded("gz") + coded("gz"), 333), *plain_ + *plain_);
}

TEST_F(HttpDecode, CodingsOutsideTheListPassThrough) {
  EXPECT_EQ(decoder_for({}), nullptr);
  EXPECT_EQ(decoder_for({"identity"}), nullptr);
  EXPECT_EQ(decoder_for({"zstd"}), nullptr);
  EXPECT_EQ(decoder_for({"gzip, compress"}), nullptr);
  EXPECT_EQ(decoder_for({"x-gzip"}), nullptr);
}

TEST_F(HttpDecode, DamagedStreamsFail) {
  std::string gz = coded("gz");
  EXPECT_EQ(decode({"gzip"}, gz.substr(0, gz.size() / 2), 100), std::nullopt);  // cut
  EXPECT_EQ(decode({"gzip"}, gz.substr(0, gz.size() - 1), 100), std::nullopt);  // trailer cut
  std::string bad_crc = gz;
  bad_crc[bad_crc.size() - 6] ^= 1;
  EXPECT_EQ(decode({"gzip"}, bad_crc, 100), std::nullopt);
  EXPECT_EQ(decode({"gzip"}, gz + "junk", 100), std::nullopt);
  EXPECT_EQ(decode({"gzip"}, "not gzip at all", 100), std::nullopt);
  std::string br = coded("br");
  EXPECT_EQ(decode({"br"}, br.substr(0, br.size() / 2), 100), std::nullopt);
  EXPECT_EQ(decode({"br"}, br + "x", 100), std::nullopt);
  EXPECT_EQ(decode({"deflate"}, "\x78\x9c garbage", 100), std::nullopt);
  EXPECT_EQ(decode({"gzip"}, "", 100), "");  // no body at all is no error
}

// ---------------------------------------------------------------- body sink

bool finished(BodySink& s) {
  bool result = false, called = false;
  s.finish([&](bool ok) { result = ok, called = true; });
  EXPECT_TRUE(called);  // without a disk runner everything happens at once
  return result;
}
constexpr auto kTaken = BodySink::Step::Taken;

class HttpBodySink : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = th::make_temp_dir("tolvek-sink");
    ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  }
  void TearDown() override { th::run_program({"rm", "-rf", dir_}); }
  std::string dir_;
};

TEST_F(HttpBodySink, StaysInMemoryUpToTheLimit) {
  BodySink s(nullptr, 10);
  EXPECT_EQ(s.write("01234"), kTaken);
  EXPECT_EQ(s.write("56789"), kTaken);
  EXPECT_TRUE(finished(s));
  EXPECT_EQ(s.size(), 10u);
  EXPECT_EQ(s.bytes(), "0123456789");
  EXPECT_FALSE(s.artifact_id());
  EXPECT_EQ(body_json(s, true), "0123456789");
  EXPECT_EQ(body_json(s, false), (json{{"data", "MDEyMzQ1Njc4OQ=="}, {"type", "base64"}}));
}

TEST_F(HttpBodySink, SpillsPastTheLimitAndKeepsOnlyThePreview) {
  std::string body(2000, 'a');
  body[511] = '\xc3';  // a character cut at byte 512
  body[512] = '\xa9';
  BodySink s(nullptr, 100);
  for (std::size_t i = 0; i < body.size(); i += 64) ASSERT_EQ(s.write(std::string_view(body).substr(i, 64)), kTaken);
  ASSERT_TRUE(finished(s));
  ASSERT_TRUE(s.artifact_id());
  EXPECT_TRUE(s.bytes().empty());
  EXPECT_EQ(s.size(), 2000u);
  const std::string path = artifacts::artifact_path(artifacts::artifacts_dir(), *s.artifact_id());
  EXPECT_EQ(th::read_file(path), body);
  json j = body_json(s, true);
  EXPECT_EQ(j["artifactId"], *s.artifact_id());
  EXPECT_EQ(j["fullSize"], 2000);
  EXPECT_EQ(j["truncated"], true);
  EXPECT_EQ(j["preview"], std::string(511, 'a') + "\xef\xbf\xbd");
}

TEST_F(HttpBodySink, WithoutAStoreTheBodyStaysWhole) {
  const std::string blocker = dir_ + "/file";
  th::write_file(blocker, "x");
  ::setenv("XDG_DATA_HOME", blocker.c_str(), 1);
  BodySink s(nullptr, 4);
  ASSERT_EQ(s.write("0123456789"), kTaken);
  ASSERT_TRUE(finished(s));
  EXPECT_FALSE(s.artifact_id());
  EXPECT_EQ(s.bytes(), "0123456789");
  // Above the limit even a textual body travels as the base64 object.
  EXPECT_EQ(body_json(s, true), (json{{"data", "MDEyMzQ1Njc4OQ=="}, {"type", "base64"}}));
}

// A body whose store fails after the spill began is not lost: it comes back whole, in memory,
// as the base64 object, and no spill file stays behind.
TEST_F(HttpBodySink, AStoreThatFailsMidWayHandsTheWholeBodyBack) {
  std::string body(3u << 20, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7919) % 26);
  Sha256 sha;
  sha.update(body);
  const std::string id = sha.hex();
  const std::string root = artifacts::artifacts_dir();

  auto feed = [&](BodySink& s) {
    for (std::size_t i = 0; i < body.size(); i += 100000)
      ASSERT_EQ(s.write(std::string_view(body).substr(i, 100000)), kTaken);
  };
  auto expect_whole = [&](BodySink& s) {
    EXPECT_EQ(s.failure(), BodySink::Failure::None);
    EXPECT_FALSE(s.artifact_id());
    EXPECT_EQ(s.size(), body.size());
    EXPECT_TRUE(s.bytes() == body) << "the body came back with " << s.bytes().size() << " bytes";
    EXPECT_EQ(body_json(s, true)["type"], "base64");
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
      EXPECT_FALSE(e.path().filename().string().starts_with(".incoming-")) << "spill file left: " << e.path();
  };

  {
    SCOPED_TRACE("the id folder is a file");
    th::write_file(root + "/" + id.substr(0, 2), "in the way");
    BodySink s(nullptr, 1000);
    feed(s);
    ASSERT_TRUE(finished(s));
    expect_whole(s);
    std::filesystem::remove(root + "/" + id.substr(0, 2));
  }
  {
    SCOPED_TRACE("the disk fills while writing");
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim{1u << 20, old.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    BodySink s(nullptr, 1000);
    feed(s);
    const bool ok = finished(s);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(ok);
    expect_whole(s);
  }
  {
    SCOPED_TRACE("the disk fills with jobs held back, then let run");
    std::vector<std::function<void()>> jobs;
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim{1u << 20, old.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    BodySink s(nullptr, 1000, [&](std::function<void()> job) { jobs.push_back(std::move(job)); });
    feed(s);
    bool done = false, ok = false;
    s.finish([&](bool r) { done = true, ok = r; });
    while (!jobs.empty()) {
      auto j = std::move(jobs.front());
      jobs.erase(jobs.begin());
      j();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(done);
    ASSERT_TRUE(ok);
    expect_whole(s);
  }
}

TEST_F(HttpBodySink, DecodingFailuresAreReported) {
  BodySink s(decoder_for({"gzip"}), 100);
  EXPECT_EQ(s.write("definitely not gzip"), BodySink::Step::Failed);
  EXPECT_EQ(s.failure(), BodySink::Failure::Decode);
  EXPECT_FALSE(finished(s));
}

TEST_F(HttpBodySink, PausesWhileTheDiskIsBehindAndResumesAfterwards) {
  // A disk runner that holds its jobs until the test lets them run.
  std::vector<std::function<void()>> jobs;
  BodySink s(nullptr, 1024, [&](std::function<void()> job) { jobs.push_back(std::move(job)); });
  int resumed = 0;
  s.set_resume([&] { ++resumed; });
  const std::string chunk(1 << 20, 'x');
  int taken = 0;
  while (s.write(chunk) == kTaken) ++taken;
  EXPECT_GE(taken, 8);
  EXPECT_LE(taken, 10);
  EXPECT_EQ(s.write(chunk), BodySink::Step::Pause);
  ASSERT_EQ(jobs.size(), 1u);  // one drain job writes everything queued
  auto job = std::move(jobs.front());
  jobs.clear();
  job();
  EXPECT_EQ(resumed, 1);
  EXPECT_EQ(s.write(chunk), kTaken);
  bool done = false, ok = false;
  s.finish([&](bool r) { done = true, ok = r; });
  while (!jobs.empty()) {
    auto j = std::move(jobs.front());
    jobs.erase(jobs.begin());
    j();
  }
  ASSERT_TRUE(done);
  EXPECT_TRUE(ok);
  ASSERT_TRUE(s.artifact_id());
  EXPECT_EQ(s.size(), static_cast<std::uint64_t>(taken + 1) * chunk.size());
  const std::string path = artifacts::artifact_path(artifacts::artifacts_dir(), *s.artifact_id());
  EXPECT_EQ(th::read_file(path).size(), s.size());
}

}  // namespace
}  // namespace tolvek::http
