#include "util/url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace url = tolvek::url;

namespace {

url::Url must_parse(const std::string& input, const url::Url* base = nullptr) {
  auto result = url::parse(input, base);
  if (auto* error = std::get_if<url::ParseError>(&result)) {
    ADD_FAILURE() << "parse failed for \"" << input << "\": " << error->message;
    return {};
  }
  return std::get<url::Url>(result);
}

struct HrefCase {
  const char* input;
  const char* href;
};

void PrintTo(const HrefCase& c, std::ostream* os) { *os << c.input; }

class ParseHref : public testing::TestWithParam<HrefCase> {};

TEST_P(ParseHref, SerialisesAsExpected) {
  const auto& c = GetParam();
  const url::Url u = must_parse(c.input);
  EXPECT_EQ(u.href(), c.href);
  // Serialising is stable: the href parses back to itself.
  EXPECT_EQ(must_parse(u.href()).href(), c.href);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseHref,
    testing::Values(
        // Scheme and host case, default ports, dot segments.
        HrefCase{"HTTPS://Example.COM:443/a/../b?x#y", "https://example.com/b?x#y"},
        HrefCase{"http://EXAMPLE.com", "http://example.com/"},
        HrefCase{"http://example.com:80/", "http://example.com/"},
        HrefCase{"http://example.com:0080/", "http://example.com/"},
        HrefCase{"http://example.com:8080/", "http://example.com:8080/"},
        HrefCase{"http://example.com:/", "http://example.com/"},
        HrefCase{"https://example.com:80/", "https://example.com:80/"},
        HrefCase{"ws://h:80/chat", "ws://h/chat"},
        HrefCase{"wss://h:443", "wss://h/"},
        HrefCase{"ftp://h:21/x", "ftp://h/x"},
        HrefCase{"http://example.com/a/./b/../c", "http://example.com/a/c"},
        HrefCase{"http://example.com/a/%2e%2E/b", "http://example.com/b"},
        HrefCase{"http://example.com/a/..", "http://example.com/"},
        HrefCase{"http://example.com/a/.", "http://example.com/a/"},
        HrefCase{"http://example.com/../../x", "http://example.com/x"},
        // Leading/trailing C0 and spaces are trimmed; tabs and newlines anywhere are dropped.
        HrefCase{"  \x01http://example.com/ \n", "http://example.com/"},
        HrefCase{"ht\ttp://exa\nmple.com/p\rq", "http://example.com/pq"},
        // Percent-encoding per component.
        HrefCase{"http://example.com/a b/\xC3\xBC?q r=\xC3\xBC#f g`\xC3\xBC",
                 "http://example.com/a%20b/%C3%BC?q%20r=%C3%BC#f%20g%60%C3%BC"},
        HrefCase{"http://example.com/{x}\"<>`", "http://example.com/%7Bx%7D%22%3C%3E%60"},
        HrefCase{"http://example.com/?a'b\"c<d>", "http://example.com/?a%27b%22c%3Cd%3E"},
        HrefCase{"foo://h/?a'b", "foo://h/?a'b"},
        HrefCase{"http://example.com/%20a?b=%20#%20", "http://example.com/%20a?b=%20#%20"},
        HrefCase{"http://example.com/a?b?c#d#e", "http://example.com/a?b?c#d#e"},
        HrefCase{"http://example.com/\xFF", "http://example.com/%EF%BF%BD"},
        // Internationalised domain names.
        HrefCase{"http://b\xC3\xBC" "cher.example/", "http://xn--bcher-kva.example/"},
        HrefCase{"http://B\xC3\x9C" "CHER.example/", "http://xn--bcher-kva.example/"},
        HrefCase{"http://xn--bcher-kva.example/", "http://xn--bcher-kva.example/"},
        HrefCase{"http://XN--BCHER-KVA.example/", "http://xn--bcher-kva.example/"},
        HrefCase{"http://%C3%BC.com/", "http://xn--tda.com/"},
        HrefCase{"http://fa\xC3\x9F.de/", "http://xn--fa-hia.de/"},
        HrefCase{"http://\xC3\xBC\xE3\x80\x82" "com/", "http://xn--tda.com/"},
        HrefCase{"http://a_b.example/", "http://a_b.example/"},
        HrefCase{"http://-x-.example/", "http://-x-.example/"},
        HrefCase{"http://ab--c.\xC3\xBC/", "http://ab--c.xn--tda/"},
        HrefCase{"http://example.com./", "http://example.com./"},
        HrefCase{"http://\xC3\xBC;/", "http://xn--;-dha/"},
        HrefCase{"http://xn--;-dha/", "http://xn--;-dha/"},
        HrefCase{"http://xn--Bcher-kva.example/", "http://xn--bcher-kva.example/"},
        HrefCase{"http://xn--tda.-x-.com/", "http://xn--tda.-x-.com/"},
        HrefCase{"http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.\xC3\xBC/",
                 "http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.xn--tda/"},
        // IPv4 forms.
        HrefCase{"http://0x7f.1/", "http://127.0.0.1/"},
        HrefCase{"http://127.1/", "http://127.0.0.1/"},
        HrefCase{"http://0177.0.0.1/", "http://127.0.0.1/"},
        HrefCase{"http://2130706433/", "http://127.0.0.1/"},
        HrefCase{"http://0X7F000001/", "http://127.0.0.1/"},
        HrefCase{"http://192.168.0.1./", "http://192.168.0.1/"},
        HrefCase{"http://0x.0x.0/", "http://0.0.0.0/"},
        HrefCase{"http://4294967295/", "http://255.255.255.255/"},
        HrefCase{"http://%30%78%37%66.1/", "http://127.0.0.1/"},
        HrefCase{"http://example.1a/", "http://example.1a/"},
        HrefCase{"foo://1.2.3.256/", "foo://1.2.3.256/"},
        // IPv6 forms.
        HrefCase{"http://[0:0::1]/", "http://[::1]/"},
        HrefCase{"http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/"},
        HrefCase{"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
        HrefCase{"http://[1:0:0:2:0:0:3:4]/", "http://[1::2:0:0:3:4]/"},
        HrefCase{"http://[1:0:2:3:4:5:6:7]/", "http://[1:0:2:3:4:5:6:7]/"},
        HrefCase{"http://[0:1:0:0:0:0:0:0]/", "http://[0:1::]/"},
        HrefCase{"http://[2001:DB8::1]:8080/", "http://[2001:db8::1]:8080/"},
        HrefCase{"http://[::]/", "http://[::]/"},
        HrefCase{"foo://[::1]/", "foo://[::1]/"},
        // Userinfo.
        HrefCase{"http://user:pa ss@host/", "http://user:pa%20ss@host/"},
        HrefCase{"http://u@h", "http://u@h/"},
        HrefCase{"http://:p@h/", "http://:p@h/"},
        HrefCase{"http://u:@h/", "http://u@h/"},
        HrefCase{"http://@h/", "http://h/"},
        HrefCase{"http://a@b@c/", "http://a%40b@c/"},
        HrefCase{"http://a:b:c@h/", "http://a:b%3Ac@h/"},
        HrefCase{"http://\xC3\xBC:%41@h/", "http://%C3%BC:%41@h/"},
        // Backslashes count as slashes in special URLs only.
        HrefCase{"http:\\\\example.com\\a\\b", "http://example.com/a/b"},
        HrefCase{"http:///example.com/", "http://example.com/"},
        HrefCase{"http:example.com/", "http://example.com/"},
        HrefCase{"foo:/a\\b", "foo:/a\\b"},
        // File URLs.
        HrefCase{"file:///C:/x/../../y", "file:///C:/y"},
        HrefCase{"file:///C|/x", "file:///C:/x"},
        HrefCase{"file://localhost/etc/hosts", "file:///etc/hosts"},
        HrefCase{"file:/etc", "file:///etc"},
        HrefCase{"file:c:\\foo\\bar", "file:///c:/foo/bar"},
        HrefCase{"file://host/share/x", "file://host/share/x"},
        HrefCase{"FILE://HOST/x", "file://host/x"},
        HrefCase{"file://C:/x", "file:///C:/x"},
        HrefCase{"file:", "file:///"},
        HrefCase{"file:///a b", "file:///a%20b"},
        // Non-special URLs and opaque paths.
        HrefCase{"mailto:a@b", "mailto:a@b"},
        HrefCase{"tel:+1", "tel:+1"},
        HrefCase{"MAILTO:A@B?subject=x y", "mailto:A@B?subject=x%20y"},
        HrefCase{"data:text/plain,a b", "data:text/plain,a b"},
        HrefCase{"data:a ?b", "data:a%20?b"},
        HrefCase{"urn:x:\xC3\xBC#\xC3\xBC", "urn:x:%C3%BC#%C3%BC"},
        HrefCase{"foo:", "foo:"},
        HrefCase{"foo://", "foo://"},
        HrefCase{"foo://host/p", "foo://host/p"},
        HrefCase{"foo://Host:8080/p", "foo://Host:8080/p"},
        HrefCase{"foo:/p/../q", "foo:/q"},
        HrefCase{"web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/"},
        HrefCase{"sc:/..//p", "sc:/.//p"}));

TEST(UrlParse, ComponentsOfAnOpaqueUrl) {
  const url::Url u = must_parse("mailto:a@b?s=1#f");
  EXPECT_EQ(u.scheme, "mailto");
  EXPECT_FALSE(u.host.has_value());
  EXPECT_EQ(u.path, "a@b");
  EXPECT_EQ(u.query, "s=1");
  EXPECT_EQ(u.fragment, "f");
  EXPECT_FALSE(u.special());
  EXPECT_EQ(u.port_or_default(), 0);
  EXPECT_EQ(u.origin(), "null");
}

TEST(UrlParse, ComponentsOfAnHttpUrl) {
  const url::Url u = must_parse("http://us%20er:pw@[::1]:8080/x?y#z");
  EXPECT_EQ(u.scheme, "http");
  EXPECT_EQ(u.username, "us%20er");
  EXPECT_EQ(u.password, "pw");
  EXPECT_EQ(u.host, "[::1]");
  EXPECT_EQ(u.host_for_connect(), "::1");
  EXPECT_TRUE(u.host_is_ip());
  EXPECT_TRUE(u.host_is_ipv6());
  EXPECT_EQ(u.port, 8080);
  EXPECT_EQ(u.port_or_default(), 8080);
  EXPECT_EQ(u.path, "/x");
  EXPECT_EQ(u.path_and_query(), "/x?y");
  EXPECT_EQ(u.origin(), "http://[::1]:8080");
}

TEST(UrlParse, DefaultPortIsDroppedButStillKnown) {
  const url::Url u = must_parse("https://Example.com:443");
  EXPECT_FALSE(u.port.has_value());
  EXPECT_EQ(u.default_port(), 443);
  EXPECT_EQ(u.port_or_default(), 443);
  EXPECT_EQ(u.path, "/");
  EXPECT_EQ(u.path_and_query(), "/");
  EXPECT_EQ(u.host_for_connect(), "example.com");
  EXPECT_FALSE(u.host_is_ip());
  EXPECT_EQ(u.origin(), "https://example.com");
}

TEST(UrlParse, HostKinds) {
  EXPECT_TRUE(must_parse("http://127.1/").host_is_ip());
  EXPECT_FALSE(must_parse("http://127.1/").host_is_ipv6());
  EXPECT_FALSE(must_parse("foo://1.2.3.4/").host_is_ip());  // an opaque host, not an address
  EXPECT_FALSE(must_parse("http://1.2.3.example/").host_is_ip());
  EXPECT_EQ(must_parse("file:///x").host, "");
  EXPECT_EQ(must_parse("file:///x").host_for_connect(), "");
  EXPECT_FALSE(must_parse("foo:/x").host.has_value());
  EXPECT_EQ(must_parse("foo://").host, "");
}

TEST(UrlParse, Origins) {
  EXPECT_EQ(must_parse("ws://h:81/chat").origin(), "ws://h:81");
  EXPECT_EQ(must_parse("ftp://h/").origin(), "ftp://h");
  EXPECT_EQ(must_parse("file:///x").origin(), "null");
  EXPECT_EQ(must_parse("foo://h/").origin(), "null");
  EXPECT_EQ(must_parse("blob:https://a.com:444/uuid").origin(), "https://a.com:444");
  EXPECT_EQ(must_parse("blob:foo://a/uuid").origin(), "null");
}

TEST(UrlParse, PathAndQueryForTheRequestLine) {
  EXPECT_EQ(must_parse("ws://h/chat?x=%20y").path_and_query(), "/chat?x=%20y");
  EXPECT_EQ(must_parse("http://h?").path_and_query(), "/?");
  EXPECT_EQ(must_parse("http://h/p#frag").path_and_query(), "/p");
}

TEST(UrlParse, HrefOfAHandBuiltUrl) {
  url::Url u;
  u.scheme = "https";
  u.host = "example.com";
  u.port = 8443;
  u.path = "/a";
  u.query = "b=c";
  EXPECT_EQ(u.href(), "https://example.com:8443/a?b=c");
  EXPECT_EQ(must_parse("../x", &u).href(), "https://example.com:8443/x");
}

struct RelativeCase {
  const char* input;
  const char* base;
  const char* href;
};

void PrintTo(const RelativeCase& c, std::ostream* os) { *os << c.input << " against " << c.base; }

class ResolveRelative : public testing::TestWithParam<RelativeCase> {};

TEST_P(ResolveRelative, ResolvesAgainstTheBase) {
  const auto& c = GetParam();
  const url::Url base = must_parse(c.base);
  EXPECT_EQ(must_parse(c.input, &base).href(), c.href);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolveRelative,
    testing::Values(RelativeCase{"g", "http://a/b/c/d;p?q", "http://a/b/c/g"},
                    RelativeCase{"./g", "http://a/b/c/d;p?q", "http://a/b/c/g"},
                    RelativeCase{"g/", "http://a/b/c/d;p?q", "http://a/b/c/g/"},
                    RelativeCase{"/g", "http://a/b/c/d;p?q", "http://a/g"},
                    RelativeCase{"//g", "http://a/b/c/d;p?q", "http://g/"},
                    RelativeCase{"?y", "http://a/b/c/d;p?q", "http://a/b/c/d;p?y"},
                    RelativeCase{"g?y", "http://a/b/c/d;p?q", "http://a/b/c/g?y"},
                    RelativeCase{"#s", "http://a/b/c/d;p?q", "http://a/b/c/d;p?q#s"},
                    RelativeCase{"g#s", "http://a/b/c/d;p?q", "http://a/b/c/g#s"},
                    RelativeCase{";x", "http://a/b/c/d;p?q", "http://a/b/c/;x"},
                    RelativeCase{"", "http://a/b/c/d;p?q#f", "http://a/b/c/d;p?q"},
                    RelativeCase{".", "http://a/b/c/d;p?q", "http://a/b/c/"},
                    RelativeCase{"..", "http://a/b/c/d;p?q", "http://a/b/"},
                    RelativeCase{"../", "http://a/b/c/d;p?q", "http://a/b/"},
                    RelativeCase{"../g", "http://a/b/c/d;p?q", "http://a/b/g"},
                    RelativeCase{"../..", "http://a/b/c/d;p?q", "http://a/"},
                    RelativeCase{"../../../g", "http://a/b/c/d;p?q", "http://a/g"},
                    RelativeCase{"g.", "http://a/b/c/d;p?q", "http://a/b/c/g."},
                    RelativeCase{"http:g", "http://a/b/c/d;p?q", "http://a/b/c/g"},
                    RelativeCase{"HTTP:g", "http://a/b/c/d;p?q", "http://a/b/c/g"},
                    RelativeCase{"https:g", "http://a/b/c/d;p?q", "https://g/"},
                    RelativeCase{"\\\\x\\y", "http://a/b/c/d;p?q", "http://x/y"},
                    RelativeCase{"/x", "http://u:p@a:8080/b", "http://u:p@a:8080/x"},
                    RelativeCase{"//c", "http://u:p@a:8080/b", "http://c/"},
                    RelativeCase{"../c", "foo://h/a/b", "foo://h/c"},
                    RelativeCase{"#f", "mailto:a@b?x", "mailto:a@b?x#f"},
                    RelativeCase{"mailto:c", "http://a/", "mailto:c"},
                    RelativeCase{"/d", "file:///C:/a/b", "file:///C:/d"},
                    RelativeCase{"../../../x", "file:///C:/a/b", "file:///C:/x"},
                    RelativeCase{"x", "file:///a/b", "file:///a/x"},
                    RelativeCase{"?q", "file:///a/b?p", "file:///a/b?q"},
                    RelativeCase{"//h/x", "file:///a/b", "file://h/x"},
                    RelativeCase{"D|/x", "file:///C:/a/b", "file:///D:/x"}));

struct ErrorCase {
  const char* input;
  const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.input; }

class ParseErrorText : public testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrorText, FailsWithTheExactText) {
  const auto& c = GetParam();
  auto result = url::parse(c.input);
  ASSERT_TRUE(std::holds_alternative<url::ParseError>(result)) << std::get<url::Url>(result).href();
  EXPECT_EQ(std::get<url::ParseError>(result).message, c.message);
  EXPECT_FALSE(url::try_parse(c.input).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseErrorText,
    testing::Values(ErrorCase{"http://", "empty host"},
                    ErrorCase{"http://user@/x", "empty host"},
                    ErrorCase{"http://:80/", "empty host"},
                    ErrorCase{"http://?q", "empty host"},
                    ErrorCase{"foo://:80/", "empty host"},
                    ErrorCase{"http://a:99999", "invalid port number"},
                    ErrorCase{"http://a:65536/", "invalid port number"},
                    ErrorCase{"http://a:8a/", "invalid port number"},
                    ErrorCase{"http://a:-1/", "invalid port number"},
                    ErrorCase{"http://[::1", "invalid IPv6 address"},
                    ErrorCase{"http://[::1]x/", "invalid IPv6 address"},
                    ErrorCase{"http://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address"},
                    ErrorCase{"http://[1:2:3:4:5:6:7]/", "invalid IPv6 address"},
                    ErrorCase{"http://[1::2::3]/", "invalid IPv6 address"},
                    ErrorCase{"http://[::1.2.3.256]/", "invalid IPv6 address"},
                    ErrorCase{"http://[::1.2.3]/", "invalid IPv6 address"},
                    ErrorCase{"http://[::01.2.3.4]/", "invalid IPv6 address"},
                    ErrorCase{"http://[:1]/", "invalid IPv6 address"},
                    ErrorCase{"http://[g::1]/", "invalid IPv6 address"},
                    ErrorCase{"http://1.2.3.256", "invalid IPv4 address"},
                    ErrorCase{"http://1.2.3.4.5", "invalid IPv4 address"},
                    ErrorCase{"http://256.0.0.1/", "invalid IPv4 address"},
                    ErrorCase{"http://4294967296/", "invalid IPv4 address"},
                    ErrorCase{"http://1.2.3.09/", "invalid IPv4 address"},
                    ErrorCase{"http://foo.09/", "invalid IPv4 address"},
                    ErrorCase{"http://foo.0x4/", "invalid IPv4 address"},
                    ErrorCase{"http://1..2/", "invalid IPv4 address"},
                    ErrorCase{"http://a b/", "invalid domain character"},
                    ErrorCase{"http://a%20b/", "invalid domain character"},
                    ErrorCase{"http://a<b/", "invalid domain character"},
                    ErrorCase{"http://a%/", "invalid domain character"},
                    ErrorCase{"http://a%00b/", "invalid domain character"},
                    ErrorCase{"http://a^b/", "invalid domain character"},
                    ErrorCase{"http://\xC3\xBC%7Cx/", "invalid domain character"},
                    ErrorCase{"foo://a b/", "invalid domain character"},
                    ErrorCase{"foo://h\\a", "invalid domain character"},
                    ErrorCase{"http://xn--zz.example/", "invalid international domain name"},
                    ErrorCase{"http://%C2%AD/", "invalid international domain name"},
                    ErrorCase{"http://xn--abc-.example/", "invalid international domain name"},
                    ErrorCase{"http://xn--a.example/", "invalid international domain name"},
                    ErrorCase{"http://xn--/", "invalid international domain name"},
                    ErrorCase{"http://a\xE2\x80\x8C" "b.example/", "invalid international domain name"},
                    ErrorCase{"http://%ff.example/", "invalid international domain name"},
                    ErrorCase{"http://a\xD7\xA9.example/", "invalid international domain name"},
                    ErrorCase{"foo", "relative URL without a base"},
                    ErrorCase{"", "relative URL without a base"},
                    ErrorCase{"//example.com/", "relative URL without a base"},
                    ErrorCase{"/path", "relative URL without a base"},
                    ErrorCase{"?x", "relative URL without a base"},
                    ErrorCase{"1http://x/", "relative URL without a base"}));

// Inputs stitched from the pieces that steer the parser; every URL that parses must serialise to a
// text that parses back to the same serialisation.
TEST(UrlParse, SerialisationRoundTripsOnGeneratedInputs) {
  const std::vector<std::string> pieces = {
      "http://", "file:", "ws:", "mailto:", "foo:", "h", "x", ":", "/", "\\", "@", "[", "]", ".", "..",
      "%", "%2e", "0x", "1", "9", "?", "#", " ", "\xC3\xBC", "C|", "C:", "xn--", "-", "\xFF", "\t", ";", "'"};
  const url::Url http_base = must_parse("http://u@a:81/b/c?d#e");
  const url::Url file_base = must_parse("file:///C:/x/y");
  const url::Url opaque_base = must_parse("mailto:a@b");
  const url::Url* bases[] = {nullptr, &http_base, &file_base, &opaque_base};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  int parsed = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string input;
    const uint32_t length = next() % 12;
    for (uint32_t j = 0; j < length; ++j) input += pieces[next() % pieces.size()];
    auto u = url::try_parse(input, bases[i % 4]);
    if (!u) continue;
    ++parsed;
    const std::string href = u->href();
    auto again = url::try_parse(href);
    ASSERT_TRUE(again.has_value()) << input << " -> " << href;
    ASSERT_EQ(again->href(), href) << input;
  }
  EXPECT_GT(parsed, 5000);
}

TEST(UrlParse, RelativeAgainstAnOpaqueBase) {
  const url::Url base = must_parse("mailto:a@b");
  auto result = url::parse("x", &base);
  ASSERT_TRUE(std::holds_alternative<url::ParseError>(result));
  EXPECT_EQ(std::get<url::ParseError>(result).message, "relative URL with a cannot-be-a-base base");
}

TEST(PercentDecode, DecodesOnlyWellFormedSequences) {
  EXPECT_EQ(url::percent_decode("%41%zz%4"), "A%zz%4");
  EXPECT_EQ(url::percent_decode("a%2fb%2F"), "a/b/");
  EXPECT_EQ(url::percent_decode("%00"), std::string(1, '\0'));
  EXPECT_EQ(url::percent_decode("%FF+"), "\xFF+");
  EXPECT_EQ(url::percent_decode("%"), "%");
}

TEST(QueryPairs, FormUrlencodedDecoding) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(url::parse_query_pairs("a=1&b=2"), (Pairs{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(url::parse_query_pairs("a+b=c+d"), (Pairs{{"a b", "c d"}}));
  EXPECT_EQ(url::parse_query_pairs("x=%20y"), (Pairs{{"x", " y"}}));
  EXPECT_EQ(url::parse_query_pairs("x=%ZZ&y=%4"), (Pairs{{"x", "%ZZ"}, {"y", "%4"}}));
  EXPECT_EQ(url::parse_query_pairs("x=%FF"), (Pairs{{"x", "\xEF\xBF\xBD"}}));
  EXPECT_EQ(url::parse_query_pairs("x=%E2%82"), (Pairs{{"x", "\xEF\xBF\xBD"}}));
  EXPECT_EQ(url::parse_query_pairs("x=%F0%9F%98a%C3%BC"), (Pairs{{"x", "\xEF\xBF\xBD" "a\xC3\xBC"}}));
  EXPECT_EQ(url::parse_query_pairs("x=%C0%AF"), (Pairs{{"x", "\xEF\xBF\xBD\xEF\xBF\xBD"}}));
  EXPECT_EQ(url::parse_query_pairs("&&a&=b&c="), (Pairs{{"a", ""}, {"", "b"}, {"c", ""}}));
  EXPECT_EQ(url::parse_query_pairs("a=b=c"), (Pairs{{"a", "b=c"}}));
  EXPECT_EQ(url::parse_query_pairs("%2B=%26"), (Pairs{{"+", "&"}}));
  EXPECT_EQ(url::parse_query_pairs("code=abc&code=def"), (Pairs{{"code", "abc"}, {"code", "def"}}));
  EXPECT_EQ(url::parse_query_pairs(""), Pairs{});
}

TEST(QueryPairs, FromAParsedRedirect) {
  const url::Url u = must_parse("http://127.0.0.1:8765/cb?error=access_denied&error_description=User+denied+access#t=1");
  ASSERT_TRUE(u.query.has_value());
  const auto pairs = url::parse_query_pairs(*u.query);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1].first, "error_description");
  EXPECT_EQ(pairs[1].second, "User denied access");
}

}  // namespace
