// Reading and defaulting the send_request payload, building the client's TLS settings.
#include <gtest/gtest.h>

#include <regex>

#include "commands/http/payload.h"
#include "commands/http/tls_config.h"
#include "commands/http/unicode_case.h"
#include "http/support/http_servers.h"
#include "support/test_app.h"
#include "util/args.h"

namespace tolvek::http {
namespace {

using testing::TestApp;
namespace th = testing::http;

SendRequestPayload read_payload(const json& args) {
  ParsedArgs parsed = parse_args(write_json(args));
  return ArgReader("send_request", parsed).required<SendRequestPayload>("payload");
}

PreparedRequest prepared(json extra) {
  json p = {{"method", "get"}, {"url", "http://example.com/"}, {"headers", json::object()}};
  for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
  return prepare_request(read_payload(json{{"payload", p}}));
}

TEST(HttpPayload, MinimalPayloadGetsEveryDefault) {
  PreparedRequest p = prepared(json::object());
  EXPECT_TRUE(p.verify);
  EXPECT_TRUE(p.follow_redirects);
  EXPECT_EQ(p.max_redirects, 20u);
  EXPECT_TRUE(std::regex_match(p.request_id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << p.request_id;
  EXPECT_EQ(p.body, nullptr);
  EXPECT_EQ(p.request_host, "example.com");
  EXPECT_TRUE(p.client_certificates.empty());
}

TEST(HttpPayload, NullMeansAbsent) {
  PreparedRequest p = prepared({{"requestId", nullptr},
                                {"followRedirects", nullptr},
                                {"maxRedirects", nullptr},
                                {"sslVerificationEnabled", nullptr},
                                {"clientCertificates", nullptr},
                                {"body", nullptr}});
  EXPECT_TRUE(p.verify && p.follow_redirects);
  EXPECT_EQ(p.max_redirects, 20u);
  EXPECT_EQ(p.request_id.size(), 36u);
  EXPECT_EQ(p.body, nullptr);
}

TEST(HttpPayload, GivenValuesAreKept) {
  PreparedRequest p = prepared(
      {{"requestId", "tab-1"}, {"followRedirects", false}, {"maxRedirects", 0}, {"sslVerificationEnabled", false}});
  EXPECT_EQ(p.request_id, "tab-1");
  EXPECT_FALSE(p.follow_redirects);
  EXPECT_EQ(p.max_redirects, 0u);
  EXPECT_FALSE(p.verify);
}

TEST(HttpPayload, ArrayFormNeedsEveryPosition) {
  json nine = json::array({"POST", "http://h/", json::object(), "x", "id", true, 3, false, nullptr});
  PreparedRequest p = prepare_request(read_payload(json{{"payload", nine}}));
  EXPECT_EQ(p.method, "POST");
  EXPECT_EQ(*p.body, "x");
  EXPECT_EQ(p.request_id, "id");
  EXPECT_EQ(p.max_redirects, 3u);
  EXPECT_FALSE(p.verify);
  json eight = nine;
  eight.erase(8);
  EXPECT_THROW(read_payload(json{{"payload", eight}}), Rejection);
}

TEST(HttpPayload, MethodIsUpperCasedAndInvalidTokensSendGet) {
  struct Case {
    std::string given, text, sent;
  } cases[] = {
      {"patch", "PATCH", "PATCH"},
      {"Get", "GET", "GET"},
      {"x-custom", "X-CUSTOM", "X-CUSTOM"},
      {"get me", "GET ME", "GET"},
      {"", "", "GET"},
      {"po\xc5\xbft", "POST", "POST"},          // long s upper-cases to S
      {"stra\xc3\x9f" "e", "STRASSE", "STRASSE"},  // sharp s becomes two letters
      {"caf\xc3\xa9", "CAF\xc3\x89", "GET"},
      {"a/b", "A/B", "GET"},
  };
  for (const auto& c : cases) {
    PreparedRequest p = prepared({{"method", c.given}});
    EXPECT_EQ(p.method_text, c.text) << c.given;
    EXPECT_EQ(p.method, c.sent) << c.given;
  }
}

TEST(HttpPayload, BodyForms) {
  struct Case {
    json body;
    std::optional<std::string> bytes;
  } cases[] = {
      {42, "42"},
      {json::parse(R"({"b":1,"a":[true,null]})"), R"({"a":[true,null],"b":1})"},
      {"", ""},
      {"h\xc3\xa9", "h\xc3\xa9"},
      {true, "true"},
      {json::array({1, "x"}), R"([1,"x"])"},
      {json{{"type", "base64"}, {"data", "AAEC/w=="}, {"contentType", "image/png"}}, std::string("\x00\x01\x02\xff", 4)},
      {json{{"type", "base64"}, {"data", 5}}, R"({"data":5,"type":"base64"})"},
      {json{{"type", "text"}, {"data", "AA=="}}, R"({"data":"AA==","type":"text"})"},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    PreparedRequest p = prepared({{"body", c.body}});
    if (!c.bytes) {
      EXPECT_EQ(p.body, nullptr) << c.body.dump();
      continue;
    }
    ASSERT_NE(p.body, nullptr) << c.body.dump();
    EXPECT_EQ(*p.body, *c.bytes) << c.body.dump();
  }
  EXPECT_EQ(prepared(json::object()).body, nullptr);
}

TEST(HttpPayload, InvalidBase64BodyIsAClearError) {
  try {
    prepared({{"body", {{"type", "base64"}, {"data", "!!"}}}});
    FAIL() << "no error";
  } catch (const Rejection& r) {
    EXPECT_EQ(r.text(), "invalid base64 request body: Invalid symbol 33, offset 0.");
  }
}

TEST(HttpPayload, HeaderMapKeepsValidPairsInLowerCase) {
  PreparedRequest p = prepared({{"headers",
                                 {{"X-Token", "a\tb"},
                                  {"Accept", "text/html"},
                                  {"bad name", "x"},
                                  {"", "x"},
                                  {"a:b", "x"},
                                  {"caf\xc3\xa9", "x"},
                                  {"x-newline", "a\r\nInjected: 1"},
                                  {"x-ctl", "a\x01"},
                                  {"x-del", "a\x7f"},
                                  {"x-utf8", "\xc3\xa9"},
                                  {"x-empty", ""}}}});
  HeaderList want = {{"accept", "text/html"}, {"x-empty", ""}, {"x-token", "a\tb"}, {"x-utf8", "\xc3\xa9"}};
  EXPECT_EQ(p.headers, want);
  EXPECT_EQ(p.payload_headers.size(), 11u);  // every pair still counts in the request size
}

TEST(HttpPayload, NamesEqualButForCaseBecomeOneHeader) {
  PreparedRequest p = prepared({{"headers", {{"X-A", "1"}, {"x-a", "2"}}}});
  ASSERT_EQ(p.headers.size(), 1u);
  EXPECT_EQ(p.headers[0].first, "x-a");
}

TEST(HttpPayload, RequestHostAsTheParserWritesIt) {
  EXPECT_EQ(prepared({{"url", "HTTP://API.Example.COM:8080/x"}}).request_host, "api.example.com");
  EXPECT_EQ(prepared({{"url", "http://[0:0::1]/"}}).request_host, "[::1]");
  EXPECT_EQ(prepared({{"url", "not a url"}}).request_host, std::nullopt);
  EXPECT_EQ(prepared({{"url", "mailto:a@b"}}).request_host, std::nullopt);
}

TEST(HttpPayload, ArgumentErrorsRejectTheCall) {
  TestApp app;
  struct Case {
    json payload;
    std::string text;
  } cases[] = {
      {{{"method", "GET"}, {"url", "http://h/"}, {"headers", {{"a", 5}}}},
       "invalid args `payload` for command `send_request`: invalid type: integer `5`, expected a string"},
      {{{"method", "GET"}, {"url", "http://h/"}, {"headers", json::array()}},
       "invalid args `payload` for command `send_request`: invalid type: sequence, expected a map"},
      {{{"method", "GET"}, {"url", "http://h/"}},
       "invalid args `payload` for command `send_request`: missing field `headers`"},
      {{{"url", "http://h/"}, {"headers", json::object()}},
       "invalid args `payload` for command `send_request`: missing field `method`"},
      {{{"method", "GET"}, {"url", "http://h/"}, {"headers", json::object()}, {"maxRedirects", -1}},
       "invalid args `payload` for command `send_request`: invalid value: integer `-1`, expected u64"},
      {{{"method", "GET"}, {"url", "http://h/"}, {"headers", json::object()}, {"maxRedirects", 1.5}},
       "invalid args `payload` for command `send_request`: invalid type: floating point `1.5`, expected u64"},
      {{{"method", "GET"}, {"url", "http://h/"}, {"headers", json::object()}, {"requestId", 7}},
       "invalid args `payload` for command `send_request`: invalid type: integer `7`, expected a string"},
      {{{"method", "GET"},
        {"url", "http://h/"},
        {"headers", json::object()},
        {"clientCertificates", {{{"domain", "h"}}}}},
       "invalid args `payload` for command `send_request`: missing field `id`"},
      {{{"method", "GET"},
        {"url", "http://h/"},
        {"headers", json::object()},
        {"clientCertificates", {{{"id", "1"}, {"domain", "h"}, {"enabled", "yes"}}}}},
       "invalid args `payload` for command `send_request`: invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& c : cases) {
    auto r = app.call("send_request", json{{"payload", c.payload}});
    EXPECT_FALSE(r.resolved) << c.payload.dump();
    EXPECT_EQ(r.text, c.text) << c.payload.dump();
  }
  EXPECT_EQ(app.state.inflight_requests.size(), 0u);
  auto missing = app.call("send_request", json::object());
  EXPECT_FALSE(missing.resolved);
  EXPECT_EQ(missing.text, "invalid args `payload` for command `send_request`: command send_request missing required key payload");
}

TEST(HttpPayload, CancelRequestNeedsAStringId) {
  TestApp app;
  auto r = app.call("cancel_request", json{{"requestId", 1}});
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.text, "invalid args `requestId` for command `cancel_request`: invalid type: integer `1`, expected a string");
  auto unknown = app.call("cancel_request", json{{"requestId", "nobody"}});
  ASSERT_TRUE(unknown.resolved);
  EXPECT_EQ(unknown.value(), json::parse(R"({"canceled":false,"ok":true})"));
}

TEST(HttpPayload, CertificateDomainsMatchAtALabelBoundary) {
  struct Case {
    std::string host, domain;
    bool applies;
  } cases[] = {
      {"example.com", "example.com", true},   {"api.example.com", "example.com", true},
      {"evilexample.com", "example.com", false}, {"api.example.com", "EXAMPLE.Com", true},
      {"anything.test", "", true},            {"a.example.com", "*.example.com", false},
      {"example.com", "example.com:443", false}, {"example.com", "api.example.com", false},
      {"[::1]", "[::1]", true},                {"127.0.0.1", "127.0.0.1", true},
      {"example.com", "\xe2\x84\xaa" "example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(certificate_domain_matches(c.host, c.domain), c.applies) << c.host << " " << c.domain;
  // The Kelvin sign lower-cases to "k".
  EXPECT_TRUE(certificate_domain_matches("kexample.com", "\xe2\x84\xaa" "example.com"));
}

TEST(HttpPayload, ApplicableEntriesInListOrder) {
  std::vector<ClientCertificate> list(4);
  list[0].id = "a", list[0].domain = "example.com";
  list[1].id = "b", list[1].domain = "example.com", list[1].enabled = false;
  list[2].id = "c", list[2].domain = "other.org";
  list[3].id = "d", list[3].domain = "", list[3].enabled = true;
  auto ids = [](const std::vector<ClientCertificate>& v) {
    std::string s;
    for (const auto& e : v) s += e.id;
    return s;
  };
  EXPECT_EQ(ids(applicable_certificates(list, std::string("x.example.com"))), "ad");
  EXPECT_EQ(ids(applicable_certificates(list, std::nullopt)), "acd");
}

TEST(HttpPayload, UnicodeCaseMapping) {
  EXPECT_EQ(unicode_upper("abc-\xc3\x9f-\xef\xac\x81"), "ABC-SS-FI");
  EXPECT_EQ(unicode_upper("\xce\x90"), "\xce\x99\xcc\x88\xcc\x81");
  EXPECT_EQ(unicode_lower("ABC-\xc4\xb0"), "abc-i\xcc\x87");
  EXPECT_EQ(unicode_lower("\xce\xa3"), "\xcf\x83");
  EXPECT_EQ(unicode_upper(std::string("a\xff" "b", 3)), std::string("A\xff" "B", 3));
}

TEST(HttpPem, Blocks) {
  auto blocks = parse_pem("junk\n-----BEGIN CERTIFICATE-----\r\nAAEC\r\n-----END CERTIFICATE-----\n"
                          "text\n-----BEGIN PRIVATE KEY-----\nAA==\n-----END PRIVATE KEY-----\n");
  ASSERT_TRUE(blocks);
  ASSERT_EQ(blocks->size(), 2u);
  EXPECT_EQ((*blocks)[0].label, "CERTIFICATE");
  EXPECT_EQ((*blocks)[0].der, std::string("\x00\x01\x02", 3));
  EXPECT_EQ((*blocks)[1].label, "PRIVATE KEY");
  EXPECT_FALSE(parse_pem("-----BEGIN CERTIFICATE-----\nAAEC\n"));
  EXPECT_FALSE(parse_pem("-----BEGIN CERTIFICATE-----\nAAEC\n-----END PRIVATE KEY-----\n"));
  EXPECT_FALSE(parse_pem("-----BEGIN CERTIFICATE-----\nnot*base64\n-----END CERTIFICATE-----\n"));
  EXPECT_TRUE(parse_pem("no blocks at all")->empty());
}

class HttpTlsSettings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir_ = new std::string(th::make_temp_dir("tolvek-tls")); }
  static void TearDownTestSuite() { th::run_program({"rm", "-rf", *dir_}); }
  static std::string file(const std::string& name, const std::string& text) {
    const std::string path = *dir_ + "/" + name;
    th::write_file(path, text);
    return path;
  }
  static ClientCertificate entry(std::optional<std::string> cert, std::optional<std::string> key,
                                 std::optional<std::string> ca = std::nullopt) {
    ClientCertificate c;
    c.id = "x";
    c.certPath = std::move(cert), c.keyPath = std::move(key), c.caPath = std::move(ca);
    return c;
  }
  static std::string* dir_;
};
std::string* HttpTlsSettings::dir_ = nullptr;

TEST_F(HttpTlsSettings, ExtraRootsFromEveryApplicableEntry) {
  const auto& k = th::pki();
  auto s = build_tls_settings({entry(std::nullopt, std::nullopt, k.ca), entry(std::nullopt, std::nullopt, k.client_ca)}, true);
  EXPECT_EQ(s->extra_root_count(), 2u);
  EXPECT_FALSE(s->has_identity());
  auto keys_only = build_tls_settings({entry(std::nullopt, std::nullopt, k.client_key)}, true);
  EXPECT_EQ(keys_only->extra_root_count(), 0u);
  auto missing = build_tls_settings({entry(std::nullopt, std::nullopt, *dir_ + "/absent.pem")}, true);
  EXPECT_EQ(missing->extra_root_count(), 0u);
  auto folder = build_tls_settings({entry(std::nullopt, std::nullopt, *dir_)}, true);
  EXPECT_EQ(folder->extra_root_count(), 0u);
}

TEST_F(HttpTlsSettings, UndecodableRootsAreABuilderError) {
  const std::string not_cert = file("notcert.pem", "-----BEGIN CERTIFICATE-----\nAAECAw==\n-----END CERTIFICATE-----\n");
  const std::string bad_b64 = file("badb64.pem", "-----BEGIN CERTIFICATE-----\n@@@@\n-----END CERTIFICATE-----\n");
  for (const auto& path : {not_cert, bad_b64}) {
    try {
      build_tls_settings({entry(std::nullopt, std::nullopt, path)}, true);
      FAIL() << path;
    } catch (const Rejection& r) {
      EXPECT_EQ(r.text(), "builder error");
    }
  }
}

TEST_F(HttpTlsSettings, IdentitiesOfEveryKeyKind) {
  const auto& k = th::pki();
  EXPECT_TRUE(build_tls_settings({entry(k.client, k.client_key)}, true)->has_identity());  // PKCS #8
  EXPECT_TRUE(build_tls_settings({entry(k.client, k.ec_key)}, true)->has_identity());      // SEC1
  EXPECT_TRUE(build_tls_settings({entry(k.rsa_client, k.rsa_key)}, true)->has_identity());  // PKCS #1
  // The certificate and key may share one file.
  const std::string both = file("both.pem", th::read_file(k.client) + th::read_file(k.client_key));
  EXPECT_TRUE(build_tls_settings({entry(both, both)}, true)->has_identity());
}

TEST_F(HttpTlsSettings, UnusableIdentitiesAreSkippedSilently) {
  const auto& k = th::pki();
  const std::string csr = file("other.pem", th::read_file(k.client_key) +
                                                "-----BEGIN CERTIFICATE REQUEST-----\nAA==\n-----END CERTIFICATE REQUEST-----\n");
  const std::string torn = file("torn.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n");
  struct Case {
    std::optional<std::string> cert, key;
  } cases[] = {
      {k.client, std::nullopt},           {std::nullopt, k.client_key}, {k.client, *dir_ + "/absent.key"},
      {k.client, csr},                    {k.client, torn},             {k.client, k.client},
      {k.client_key, k.client_key},
  };
  for (const auto& c : cases) {
    auto s = build_tls_settings({entry(c.cert, c.key)}, true);
    EXPECT_FALSE(s->has_identity()) << c.cert.value_or("-") << " " << c.key.value_or("-");
  }
}

TEST_F(HttpTlsSettings, ARefusedIdentityIsABuilderError) {
  const auto& k = th::pki();
  try {
    build_tls_settings({entry(k.client, k.second_key)}, true);  // key of another certificate
    FAIL();
  } catch (const Rejection& r) {
    EXPECT_EQ(r.text(), "builder error");
  }
}

TEST_F(HttpTlsSettings, BuilderErrorRejectsTheCallBeforeAnythingIsSent) {
  TestApp app;
  const std::string not_cert = file("notcert2.pem", "-----BEGIN CERTIFICATE-----\nAAECAw==\n-----END CERTIFICATE-----\n");
  json p = th::payload("GET", "http://127.0.0.1:9/", {{"requestId", "b1"},
                                                      {"clientCertificates", {{{"id", "1"}, {"domain", ""}, {"caPath", not_cert}}}}});
  auto r = app.call("send_request", p);
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.text, "builder error");
  EXPECT_FALSE(app.state.inflight_requests.contains("b1"));
  // A disabled entry, or one for another host, is never read.
  p["payload"]["clientCertificates"][0]["enabled"] = false;
  auto skipped = app.call("send_request", p);
  ASSERT_TRUE(skipped.resolved) << skipped.text;
  EXPECT_EQ(skipped.value()["ok"], false);
  p["payload"]["clientCertificates"][0]["enabled"] = true;
  p["payload"]["clientCertificates"][0]["domain"] = "example.com";
  auto other = app.call("send_request", p);
  ASSERT_TRUE(other.resolved) << other.text;
}

}  // namespace
}  // namespace tolvek::http
