// Certificate text fields from fixture certificates made here with OpenSSL, and
// the `network` object built from probe results.
#include "commands/http/tls_details.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commands/http/network_probe.h"
#include "util/json.h"

using tolvek::json;
using tolvek::write_json;
using namespace tolvek::http;
namespace fs = std::filesystem;

namespace {

// One name attribute. The value is passed to OpenSSL as raw content bytes, so BMP and Universal
// strings must be given already encoded, such as two bytes per character.
struct Entry {
  int nid;
  int type;  // V_ASN1_* string type; the value is stored as raw content bytes
  std::string value;
};

// Defaults describe a minimal valid certificate: one UTF-8 common name each for subject and
// issuer, serial 1, and a validity period in the 14-digit Z form. Tests override only the fields
// they exercise.
struct CertSpec {
  std::vector<Entry> subject = {{NID_commonName, V_ASN1_UTF8STRING, "leaf.test"}};
  std::vector<Entry> issuer = {{NID_commonName, V_ASN1_UTF8STRING, "Issuer CA"}};
  std::string serial_hex = "01";
  bool negative_serial = false;
  std::string not_before = "20240305090307Z", not_after = "20341231235959Z";
  // Each string becomes its own subjectAltName extension, so two strings give a certificate with
  // two such extensions.
  std::vector<std::string> san_extensions;  // each one extension, in openssl's value syntax
  std::string raw_san;                      // an extension whose content is these bytes
};

// The EC P-256 key is generated once, on the first call, and reused for every certificate in the
// run.
EVP_PKEY* fixture_key() {
  static EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  return key;
}

// Appends each entry at the end of the name (loc -1) without merging it into a multi-valued entry,
// so repeated attributes such as two common names stay separate and in order.
X509_NAME* make_name(const std::vector<Entry>& entries) {
  X509_NAME* name = X509_NAME_new();
  for (const auto& e : entries)
    X509_NAME_add_entry_by_NID(name, e.nid, e.type, reinterpret_cast<const unsigned char*>(e.value.data()),
                               static_cast<int>(e.value.size()), -1, 0);
  return name;
}

// Builds a version 3 certificate (X509_set_version takes the zero-based 2) from the spec, signs it
// with the fixture key using SHA-256 and returns its DER bytes. Bad time strings or extension
// syntax are reported as test failures, but building goes on.
std::string make_cert(const CertSpec& desc) {
  X509* x = X509_new();
  X509_set_version(x, 2);
  BIGNUM* bn = nullptr;
  // BN_hex2bn accepts leading zeros and drops them, so "00A1…" becomes a 19-byte value. The
  // negative flag is applied afterwards, so "5" with the flag becomes -5, which DER stores in
  // two's complement.
  BN_hex2bn(&bn, desc.serial_hex.c_str());
  BN_set_negative(bn, desc.negative_serial);
  ASN1_INTEGER* serial = BN_to_ASN1_INTEGER(bn, nullptr);
  X509_set_serialNumber(x, serial);
  ASN1_INTEGER_free(serial);
  BN_free(bn);
  X509_NAME* subject = make_name(desc.subject);
  X509_NAME* issuer = make_name(desc.issuer);
  X509_set_subject_name(x, subject);
  X509_set_issuer_name(x, issuer);
  X509_NAME_free(subject);
  X509_NAME_free(issuer);
  // One time object is reused for both bounds and then freed once.
  ASN1_TIME* t = ASN1_TIME_new();
  EXPECT_EQ(ASN1_TIME_set_string_X509(t, desc.not_before.c_str()), 1);
  X509_set1_notBefore(x, t);
  EXPECT_EQ(ASN1_TIME_set_string_X509(t, desc.not_after.c_str()), 1);
  X509_set1_notAfter(x, t);
  ASN1_TIME_free(t);
  X509_set_pubkey(x, fixture_key());
  for (const auto& value : desc.san_extensions) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // No configuration database is attached, so only inline value syntax such as "DNS:a.test,IP:…"
    // can be used. The certificate stands as both issuer and subject in the context.
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, value.c_str());
    EXPECT_TRUE(ext) << value;
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Creates the extension straight from the given bytes, bypassing the syntax parser, so a test
  // can embed content that does not parse as names. The extension is marked not critical.
  if (!desc.raw_san.empty()) {
    ASN1_OCTET_STRING* content = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(content, reinterpret_cast<const unsigned char*>(desc.raw_san.data()),
                          static_cast<int>(desc.raw_san.size()));
    X509_EXTENSION* ext = X509_EXTENSION_create_by_NID(nullptr, NID_subject_alt_name, 0, content);
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
    ASN1_OCTET_STRING_free(content);
  }
  // Signing comes after every field and extension is set, because anything changed later would not
  // be covered by the signature.
  EXPECT_GT(X509_sign(x, fixture_key(), EVP_sha256()), 0);
  unsigned char* der = nullptr;
  // Given a pointer to null, i2d_X509 allocates the output buffer itself, and that buffer is
  // released with OPENSSL_free.
  int len = i2d_X509(x, &der);
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(len));
  OPENSSL_free(der);
  X509_free(x);
  return out;
}

// A parse failure is recorded as a test failure, but a default-constructed info is still returned.
// The caller's field checks then fail one by one instead of dereferencing an empty optional.
PeerCertificateInfo must_format(const std::string& der) {
  auto info = format_peer_certificate(der);
  EXPECT_TRUE(info);
  return info.value_or(PeerCertificateInfo{});
}

using Text = std::optional<std::string>;

// Seventeen texts: six subject attributes, the alternative names, three issuer attributes plus
// three absent ones, validFrom, validTo, serialNumber and fingerprint.
TEST(PeerCertificate, AllSeventeenTexts) {
  CertSpec desc;
  desc.subject = {{NID_countryName, V_ASN1_PRINTABLESTRING, "NO"},
                  {NID_stateOrProvinceName, V_ASN1_UTF8STRING, "Vestland"},
                  {NID_localityName, V_ASN1_UTF8STRING, "Bergen"},
                  {NID_organizationName, V_ASN1_UTF8STRING, "Tilgarden AS"},
                  {NID_organizationalUnitName, V_ASN1_UTF8STRING, "Platform"},
                  {NID_commonName, V_ASN1_UTF8STRING, "api.tilgarden.test"}};
  desc.issuer = {{NID_countryName, V_ASN1_PRINTABLESTRING, "SE"},
                 {NID_organizationName, V_ASN1_UTF8STRING, "Test Roots"},
                 {NID_commonName, V_ASN1_PRINTABLESTRING, "Test Root R1"}};
  desc.san_extensions = {"DNS:api.tilgarden.test,DNS:*.tilgarden.test,IP:10.1.2.3"};
  desc.serial_hex = "0123456789ABCDEF";
  std::string der = make_cert(desc);
  auto info = must_format(der);

  EXPECT_EQ(info.subject.commonName, Text("api.tilgarden.test"));
  EXPECT_EQ(info.subject.organization, Text("Tilgarden AS"));
  EXPECT_EQ(info.subject.organizationalUnit, Text("Platform"));
  EXPECT_EQ(info.subject.locality, Text("Bergen"));
  EXPECT_EQ(info.subject.stateOrProvince, Text("Vestland"));
  EXPECT_EQ(info.subject.country, Text("NO"));
  // The three names of the single extension are joined with ", " in the order they were given.
  EXPECT_EQ(info.subjectAlternativeNames, Text("DNS:api.tilgarden.test, DNS:*.tilgarden.test, IP:10.1.2.3"));
  EXPECT_EQ(info.issuer.commonName, Text("Test Root R1"));
  EXPECT_EQ(info.issuer.organization, Text("Test Roots"));
  EXPECT_EQ(info.issuer.country, Text("SE"));
  EXPECT_FALSE(info.issuer.organizationalUnit);
  EXPECT_FALSE(info.issuer.locality);
  EXPECT_FALSE(info.issuer.stateOrProvince);
  // Dates appear as month abbreviation, day padded with a space to two characters, time,
  // four-digit year and GMT.
  EXPECT_EQ(info.validFrom, Text("Mar  5 09:03:07 2024 GMT"));
  EXPECT_EQ(info.validTo, Text("Dec 31 23:59:59 2034 GMT"));
  // The serial is written in lowercase hex, with no separators.
  EXPECT_EQ(info.serialNumber, Text("0123456789abcdef"));
  ASSERT_TRUE(info.fingerprint);
  // A SHA-256 digest is 32 bytes. Written as 32 two-digit hex pairs joined by 31 colons, it takes
  // 64 + 31 = 95 characters.
  EXPECT_EQ(info.fingerprint->size(), 95u);

  // The fingerprint agrees with the openssl tool's.
  fs::path file = fs::temp_directory_path() / ("tolvek-fp-" + std::to_string(getpid()) + ".der");
  std::ofstream(file, std::ios::binary) << der;
  std::string cmd = "openssl x509 -inform DER -in " + file.string() + " -noout -fingerprint -sha256";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  char line[256] = {};
  ASSERT_TRUE(fgets(line, sizeof line, pipe.get()));
  fs::remove(file);
  std::string tool = line;
  // The tool prints a label, then "=", then the fingerprint. Everything up to the "=" is cut, and
  // the trailing line ending is then stripped.
  tool = tool.substr(tool.find('=') + 1);
  tool.erase(tool.find_last_not_of("\r\n") + 1);
  EXPECT_EQ(*info.fingerprint, tool);

  json j = peer_certificate_json(info);
  // Keys come out in alphabetical order, and absent attributes appear as null rather than being
  // left out. The alternative names are placed inside subject under the key alternativeNames.
  EXPECT_EQ(write_json(j),
            "{\"fingerprint\":\"" + tool +
                "\",\"issuer\":{\"commonName\":\"Test Root R1\",\"country\":\"SE\",\"locality\":null,"
                "\"organization\":\"Test Roots\",\"organizationalUnit\":null,\"stateOrProvince\":null},"
                "\"serialNumber\":\"0123456789abcdef\",\"subject\":{\"alternativeNames\":"
                "\"DNS:api.tilgarden.test, DNS:*.tilgarden.test, IP:10.1.2.3\",\"commonName\":"
                "\"api.tilgarden.test\",\"country\":\"NO\",\"locality\":\"Bergen\",\"organization\":"
                "\"Tilgarden AS\",\"organizationalUnit\":\"Platform\",\"stateOrProvince\":\"Vestland\"},"
                "\"validFrom\":\"Mar  5 09:03:07 2024 GMT\",\"validTo\":\"Dec 31 23:59:59 2034 GMT\"}");
}

struct AttributeCase {
  const char* label;
  std::vector<Entry> subject;
  Text common_name;
};

// Only UTF-8, Printable, IA5 and Numeric strings yield a text. BMP, Teletex, Universal and
// malformed UTF-8 yield none, while an empty UTF-8 value yields an empty string. Only the first
// common name is read, so an unreadable first one is not replaced by a later one.
TEST(PeerCertificate, AttributeStringTypes) {
  const std::string bmp_cn("\x00O\x00s\x00l\x00o", 8);
  AttributeCase cases[] = {
      {"utf8", {{NID_commonName, V_ASN1_UTF8STRING, "Z\xc3\xbcrich \xe2\x9c\x93"}}, Text("Z\xc3\xbcrich \xe2\x9c\x93")},
      {"printable", {{NID_commonName, V_ASN1_PRINTABLESTRING, "Plain Name"}}, Text("Plain Name")},
      {"ia5", {{NID_commonName, V_ASN1_IA5STRING, "ia5@name"}}, Text("ia5@name")},
      {"numeric", {{NID_commonName, V_ASN1_NUMERICSTRING, "0123 456"}}, Text("0123 456")},
      {"bmp", {{NID_commonName, V_ASN1_BMPSTRING, bmp_cn}}, std::nullopt},
      {"teletex", {{NID_commonName, V_ASN1_T61STRING, "teletex"}}, std::nullopt},
      {"universal", {{NID_commonName, V_ASN1_UNIVERSALSTRING, std::string("\0\0\0A", 4)}}, std::nullopt},
      {"utf8 with invalid bytes", {{NID_commonName, V_ASN1_UTF8STRING, "bad\xff"}}, std::nullopt},
      {"empty utf8", {{NID_commonName, V_ASN1_UTF8STRING, ""}}, Text("")},
      {"two common names: the first",
       {{NID_commonName, V_ASN1_UTF8STRING, "first"}, {NID_commonName, V_ASN1_UTF8STRING, "second"}},
       Text("first")},
      {"first is BMP: the later one is not consulted",
       {{NID_commonName, V_ASN1_BMPSTRING, bmp_cn}, {NID_commonName, V_ASN1_UTF8STRING, "second"}},
       std::nullopt},
      {"none", {{NID_organizationName, V_ASN1_UTF8STRING, "Org only"}}, std::nullopt},
      {"empty name", {}, std::nullopt},
  };
  // The issuer's common name is checked in every case to show that the subject's contents never
  // spill into it.
  for (const auto& c : cases) {
    CertSpec desc;
    desc.subject = c.subject;
    auto info = must_format(make_cert(desc));
    EXPECT_EQ(info.subject.commonName, c.common_name) << c.label;
    EXPECT_EQ(info.issuer.commonName, Text("Issuer CA")) << c.label;
  }
  // Each key reads its own attribute type.
  CertSpec desc;
  // The first of two organizational units is taken. The BMP locality yields nothing, the Printable
  // state is read, and with no common name present that field is absent.
  desc.subject = {{NID_organizationalUnitName, V_ASN1_UTF8STRING, "ou1"},
                  {NID_organizationalUnitName, V_ASN1_UTF8STRING, "ou2"},
                  {NID_localityName, V_ASN1_BMPSTRING, std::string("\0L", 2)},
                  {NID_stateOrProvinceName, V_ASN1_PRINTABLESTRING, "ST"}};
  auto info = must_format(make_cert(desc));
  EXPECT_EQ(info.subject.organizationalUnit, Text("ou1"));
  EXPECT_FALSE(info.subject.locality);
  EXPECT_EQ(info.subject.stateOrProvince, Text("ST"));
  EXPECT_FALSE(info.subject.commonName);
}

// Covers times on both sides of the century and a leap day, and a bound at the largest four-digit
// year. All of them are rendered in the same month-day-time-year form.
TEST(PeerCertificate, Dates) {
  struct {
    const char *not_before, *not_after, *from, *to;
  } cases[] = {
      {"20240305090307Z", "20241110000000Z", "Mar  5 09:03:07 2024 GMT", "Nov 10 00:00:00 2024 GMT"},
      {"19991231235959Z", "20500101000000Z", "Dec 31 23:59:59 1999 GMT", "Jan  1 00:00:00 2050 GMT"},
      {"20000229120000Z", "99991231235959Z", "Feb 29 12:00:00 2000 GMT", "Dec 31 23:59:59 9999 GMT"},
  };
  for (const auto& c : cases) {
    CertSpec desc;
    desc.not_before = c.not_before;
    desc.not_after = c.not_after;
    auto info = must_format(make_cert(desc));
    EXPECT_EQ(info.validFrom, Text(c.from));
    EXPECT_EQ(info.validTo, Text(c.to));
  }
}

// The serial's DER content bytes are printed as unsigned hex. Positive 0x80 needs a leading zero
// byte in DER, yet it prints "80", so that sign byte is dropped; zero still prints as one byte,
// "00". For negatives, -5 is the single byte fb and -0x100 is the two bytes ff 00.
TEST(PeerCertificate, SerialNumbers) {
  struct {
    const char* hex;
    bool negative;
    const char* text;
  } cases[] = {
      {"0", false, "00"},
      {"1", false, "01"},
      {"7F", false, "7f"},
      {"80", false, "80"},  // DER adds a zero byte to keep it positive
      {"FF00FF", false, "ff00ff"},
      {"00A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3", false, "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3"},
      {"7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", false, "7fffffffffffffffffffffffffffffffffffffff"},
      {"5", true, "fb"},       // two's complement bytes read as unsigned
      {"80", true, "80"},
      {"100", true, "ff00"},
  };
  for (const auto& c : cases) {
    CertSpec desc;
    desc.serial_hex = c.hex;
    desc.negative_serial = c.negative;
    auto info = must_format(make_cert(desc));
    EXPECT_EQ(info.serialNumber, Text(c.text)) << c.hex << (c.negative ? " negative" : "");
  }
}

// Only DNS names and IPv4 addresses are kept. IPv6 addresses, email, URI and RID entries are
// dropped, and a certificate left with none yields no text. Two subjectAltName extensions, or one
// whose content does not parse, also yield no text while the certificate itself still formats.
TEST(PeerCertificate, AlternativeNames) {
  struct {
    const char* label;
    std::vector<std::string> extensions;
    std::string raw;
    Text text;
  } cases[] = {
      {"dns, ipv4 and ipv6 in order",
       {"DNS:one.test,IP:192.168.10.1,IP:2001:db8::1,DNS:two.test"},
       "",
       Text("DNS:one.test, IP:192.168.10.1, DNS:two.test")},
      {"email only", {"email:someone@example.test"}, "", std::nullopt},
      {"uri and rid only", {"URI:https://example.test/,RID:1.2.3.4"}, "", std::nullopt},
      {"mixed kinds keep the usable ones", {"email:a@b.test,DNS:c.test,URI:urn:x,IP:::1"}, "", Text("DNS:c.test")},
      {"no extension", {}, "", std::nullopt},
      {"two extensions", {"DNS:a.test", "DNS:b.test"}, "", std::nullopt},
      {"unreadable extension", {}, std::string("\x30\x03\x82\x05\x61", 5), std::nullopt},
  };
  for (const auto& c : cases) {
    CertSpec desc;
    desc.san_extensions = c.extensions;
    desc.raw_san = c.raw;
    auto info = format_peer_certificate(make_cert(desc));
    ASSERT_TRUE(info) << c.label;
    EXPECT_EQ(info->subjectAlternativeNames, c.text) << c.label;
    EXPECT_EQ(info->subject.commonName, Text("leaf.test")) << c.label;
  }
}

TEST(PeerCertificate, NotACertificate) {
  std::string der = make_cert(CertSpec{});
  // Rejected inputs include empty bytes, text, a bare header, the certificate missing its last
  // byte, with one extra byte appended, and missing its first byte. So trailing data is refused as
  // well as truncation.
  for (const std::string& bytes : {std::string(), std::string("garbage"), std::string("\x30\x82\x01", 3),
                                   der.substr(0, der.size() - 1), der + '\0', der.substr(1)}) {
    EXPECT_FALSE(format_peer_certificate(bytes)) << bytes.size();
  }
  EXPECT_TRUE(format_peer_certificate(der));
}

// Formats one GENERAL_NAME. DNS names keep their case and wildcard, a 4-byte address becomes
// dotted decimal, and 16-byte, 3-byte, email and null inputs give nothing. GENERAL_NAME_set0_value
// hands the string to the name, so freeing the name alone is enough.
TEST(AltName, OneGeneralName) {
  auto dns = [](const std::string& name) {
    GENERAL_NAME* g = GENERAL_NAME_new();
    ASN1_IA5STRING* s = ASN1_IA5STRING_new();
    ASN1_STRING_set(s, name.data(), static_cast<int>(name.size()));
    GENERAL_NAME_set0_value(g, GEN_DNS, s);
    return g;
  };
  auto ip = [](const std::string& bytes) {
    GENERAL_NAME* g = GENERAL_NAME_new();
    ASN1_OCTET_STRING* s = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(s, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    GENERAL_NAME_set0_value(g, GEN_IPADD, s);
    return g;
  };
  auto email = [](const std::string& text) {
    GENERAL_NAME* g = GENERAL_NAME_new();
    ASN1_IA5STRING* s = ASN1_IA5STRING_new();
    ASN1_STRING_set(s, text.data(), static_cast<int>(text.size()));
    GENERAL_NAME_set0_value(g, GEN_EMAIL, s);
    return g;
  };
  struct {
    GENERAL_NAME* name;
    Text text;
  } cases[] = {
      {dns("Example.TEST"), Text("DNS:Example.TEST")},
      {dns("*.wild.test"), Text("DNS:*.wild.test")},
      {ip(std::string("\x0a\x00\x00\xff", 4)), Text("IP:10.0.0.255")},
      {ip(std::string("\x00\x00\x00\x00", 4)), Text("IP:0.0.0.0")},
      {ip(std::string(16, '\x01')), std::nullopt},
      {ip(std::string("\x01\x02\x03", 3)), std::nullopt},
      {email("a@b.test"), std::nullopt},
  };
  for (auto& c : cases) {
    EXPECT_EQ(format_alt_name(c.name), c.text);
    GENERAL_NAME_free(c.name);
  }
  EXPECT_EQ(format_alt_name(nullptr), std::nullopt);
}

// A TLS probe with the three timings, protocol, cipher and IPv4 local and remote addresses set,
// used as the base that later tests change.
ProbeResult tls_probe() {
  ProbeResult p;
  p.dnsMs = 1;
  p.tcpMs = 2;
  p.tlsMs = 3;
  p.protocol = "TLSv1.3";
  p.cipher = "TLS13_AES_128_GCM_SHA256";
  p.local = SocketAddress{"127.0.0.1", 50123, false};
  p.remote = SocketAddress{"127.0.0.1", 8443, false};
  return p;
}

// With no protocol or cipher and an http URL, only addresses appear. The last SocketAddress field
// false gives the family "IPv4".
TEST(ConnectionInfo, PlainTcpHasAddressesOnly) {
  ProbeResult p;
  p.local = SocketAddress{"127.0.0.1", 40000, false};
  p.remote = SocketAddress{"127.0.0.1", 8080, false};
  EXPECT_EQ(write_json(build_connection_info(p, "http://127.0.0.1:8080/x", true)),
            "{\"addresses\":{\"local\":{\"address\":\"127.0.0.1\",\"family\":\"IPv4\",\"port\":40000},"
            "\"remote\":{\"address\":\"127.0.0.1\",\"family\":\"IPv4\",\"port\":8080}}}");
}

TEST(ConnectionInfo, TlsObject) {
  auto p = tls_probe();
  // Some fields are fixed: the cipher's version reads "TLSv1/SSLv3" for this TLS 1.3 probe,
  // ephemeralKeyInfo is an empty object and reused is false. Standard name repeats the cipher
  // name.
  EXPECT_EQ(write_json(build_connection_info(p, "https://127.0.0.1:8443/", true)),
            "{\"addresses\":{\"local\":{\"address\":\"127.0.0.1\",\"family\":\"IPv4\",\"port\":50123},"
            "\"remote\":{\"address\":\"127.0.0.1\",\"family\":\"IPv4\",\"port\":8443}},"
            "\"tls\":{\"authorizationError\":null,\"authorized\":true,\"cipher\":{\"name\":"
            "\"TLS13_AES_128_GCM_SHA256\",\"standardName\":\"TLS13_AES_128_GCM_SHA256\",\"version\":"
            "\"TLSv1/SSLv3\"},\"ephemeralKeyInfo\":{},\"protocol\":\"TLSv1.3\",\"reused\":false}}");

  // Turning verification off sets authorized to false and gives a fixed error text in place of
  // null.
  json off = build_connection_info(p, "https://127.0.0.1:8443/", false)["tls"];
  EXPECT_EQ(off["authorized"], false);
  EXPECT_EQ(off["authorizationError"], "SSL verification disabled");

  p.protocol = "TLSv1.2";
  p.cipher = "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256";
  EXPECT_EQ(build_connection_info(p, "https://h/", true)["tls"]["cipher"]["version"], "TLSv1.2");
  p.protocol.reset();
  json no_protocol = build_connection_info(p, "https://h/", true)["tls"];
  // With the protocol removed, the cipher's version stays "TLSv1.2", so it does not follow the
  // protocol field; only the protocol key disappears.
  EXPECT_EQ(no_protocol["cipher"]["version"], "TLSv1.2");
  EXPECT_FALSE(no_protocol.contains("protocol"));
  p.cipher.reset();
  // With no cipher, the cipher object is omitted. A peerCertificate key appears only when the
  // probe carries one.
  EXPECT_FALSE(build_connection_info(p, "https://h/", true)["tls"].contains("cipher"));
  EXPECT_FALSE(build_connection_info(p, "https://h/", true)["tls"].contains("peerCertificate"));

  auto with_cert = tls_probe();
  with_cert.peerCertificate = must_format(make_cert(CertSpec{}));
  json tls = build_connection_info(with_cert, "https://h/", true)["tls"];
  EXPECT_EQ(tls["peerCertificate"], peer_certificate_json(*with_cert.peerCertificate));
  EXPECT_EQ(tls["peerCertificate"]["subject"]["commonName"], "leaf.test");
  // The default certificate has no alternative-name extension, so that key is null rather than
  // missing.
  EXPECT_EQ(tls["peerCertificate"]["subject"]["alternativeNames"], nullptr);
}

TEST(ConnectionInfo, TlsFollowsTheFinalUrlText) {
  auto p = tls_probe();
  struct {
    const char* final_url;
    bool tls;
  } cases[] = {
      {"https://a.test/", true},       {"HTTPS://a.test/", false}, {"Https://a.test/", false},
      {"http://a.test/", false},       {"https:/a.test", false},   {"https://", true},
      {"wss://a.test/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(build_connection_info(p, c.final_url, true).contains("tls"), c.tls) << c.final_url;

  // After a redirect from https to http the handshake's readings are not shown.
  EXPECT_FALSE(build_connection_info(p, "http://a.test/", true).contains("tls"));
  // After one from http to https, the object holds only the fixed fields.
  ProbeResult plain;
  plain.remote = SocketAddress{"10.0.0.1", 80, false};
  // With no handshake data, only authorizationError, authorized, ephemeralKeyInfo and reused
  // remain; verification is off here, so authorized is false.
  EXPECT_EQ(write_json(build_connection_info(plain, "https://a.test/", false)["tls"]),
            "{\"authorizationError\":\"SSL verification disabled\",\"authorized\":false,"
            "\"ephemeralKeyInfo\":{},\"reused\":false}");
}

TEST(ConnectionInfo, MissingLocalAndIpv6Family) {
  ProbeResult p;
  p.remote = SocketAddress{"2001:db8::7", 443, true};
  json addresses = build_connection_info(p, "https://[2001:db8::7]/", true)["addresses"];
  // A missing local address gives an empty address, port 0 and no family key. The true flag on the
  // remote address gives "IPv6".
  EXPECT_EQ(write_json(addresses), "{\"local\":{\"address\":\"\",\"port\":0},"
                                   "\"remote\":{\"address\":\"2001:db8::7\",\"family\":\"IPv6\",\"port\":443}}");
}

TEST(ConnectionInfo, FallbackFromTheFinalUrl) {
  struct {
    const char* final_url;
    const char* json_text;
  } cases[] = {
      {"https://a.test/x", "{\"addresses\":{\"remote\":{\"address\":\"a.test\",\"port\":443}}}"},
      {"https://a.test:8443/", "{\"addresses\":{\"remote\":{\"address\":\"a.test\",\"port\":8443}}}"},
      {"https://a.test:443/", "{\"addresses\":{\"remote\":{\"address\":\"a.test\",\"port\":443}}}"},
      {"http://a.test/", "{\"addresses\":{\"remote\":{\"address\":\"a.test\",\"port\":80}}}"},
      {"HTTPS://A.test/", "{\"addresses\":{\"remote\":{\"address\":\"a.test\",\"port\":80}}}"},
      {"HTTPS://a.test:9000/", "{\"addresses\":{\"remote\":{\"address\":\"a.test\",\"port\":9000}}}"},
      {"https://[::1]:8443/", "{\"addresses\":{\"remote\":{\"address\":\"[::1]\",\"port\":8443}}}"},
      {"not a url", "{\"addresses\":{\"remote\":{\"address\":\"\",\"port\":80}}}"},
      {"mailto:x@y.test", "{\"addresses\":{\"remote\":{\"address\":\"\",\"port\":80}}}"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_json(fallback_network_info(c.final_url)), c.json_text) << c.final_url;
}

}  // namespace
