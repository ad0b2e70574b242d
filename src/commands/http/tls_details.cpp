/*
 * Turns a server's DER certificate and a connection probe into the text fields of a response's
 * network object. format_peer_certificate decodes one certificate into a PeerCertificateInfo:
 * subject and issuer attributes, alternative names, validity times, a SHA-256 fingerprint and the
 * serial, each an optional text. peer_certificate_json turns each absent text into null.
 * build_connection_info pairs the probe's addresses with a tls object for https URLs, and
 * fallback_network_info gives only the remote address parsed from the URL.
 */
#include "commands/http/tls_details.h"

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "commands/http/network_probe.h"
#include "util/url.h"
#include "util/utf8.h"

namespace tolvek::http {
namespace {

// Deleters for the unique_ptr holders below.
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct NamesFree {
  void operator()(GENERAL_NAMES* n) const { GENERAL_NAMES_free(n); }
};

// Lower-case digits serve the serial number and upper-case ones the fingerprint.
constexpr char kHex[] = "0123456789abcdef";
constexpr char kHexUpper[] = "0123456789ABCDEF";

// The first attribute of `nid` decides; only the string types that carry UTF-8
// compatible text count.
std::optional<std::string> attribute_text(const X509_NAME* name, int nid) {
  if (!name) return std::nullopt;
  // Starting at -1 searches from the first entry, so any later entries with the same nid are
  // ignored.
  int index = X509_NAME_get_index_by_NID(name, nid, -1);
  if (index < 0) return std::nullopt;
  const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
  if (!data) return std::nullopt;
  switch (ASN1_STRING_type(data)) {
    case V_ASN1_UTF8STRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_NUMERICSTRING:
      break;
    default:
      // Other string types, such as BMPString or T61String, give null rather than being converted.
      return std::nullopt;
  }
  std::string text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                   static_cast<std::size_t>(ASN1_STRING_length(data)));
  // Even the accepted types can carry bytes that are not UTF-8; such text gives null.
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

// A null name, or any attribute that is absent, leaves that field null.
CertificateName read_name(const X509_NAME* name) {
  CertificateName out;
  out.commonName = attribute_text(name, NID_commonName);
  out.organization = attribute_text(name, NID_organizationName);
  out.organizationalUnit = attribute_text(name, NID_organizationalUnitName);
  out.locality = attribute_text(name, NID_localityName);
  out.stateOrProvince = attribute_text(name, NID_stateOrProvinceName);
  out.country = attribute_text(name, NID_countryName);
  return out;
}

std::optional<std::string> alternative_names(X509* cert) {
  int first = X509_get_ext_by_NID(cert, NID_subject_alt_name, -1);
  if (first < 0) return std::nullopt;
  // Two subjectAltName extensions make the certificate ambiguous: report none.
  if (X509_get_ext_by_NID(cert, NID_subject_alt_name, first) >= 0) return std::nullopt;
  X509_EXTENSION* ext = X509_get_ext(cert, first);
  // Decodes the extension into an owned GENERAL_NAMES stack.
  std::unique_ptr<GENERAL_NAMES, NamesFree> names(static_cast<GENERAL_NAMES*>(X509V3_EXT_d2i(ext)));
  if (!names) return std::nullopt;
  std::string joined;
  for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
    auto text = format_alt_name(sk_GENERAL_NAME_value(names.get(), i));
    if (!text) continue;
    if (!joined.empty()) joined += ", ";
    joined += *text;
  }
  // A list with nothing printable gives null rather than "".
  if (joined.empty()) return std::nullopt;
  return joined;
}

std::optional<std::string> format_time(const ASN1_TIME* time) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  if (!time || ASN1_TIME_to_tm(time, &tm) != 1) return std::nullopt;
  // Bounds the index into kMonths.
  if (tm.tm_mon < 0 || tm.tm_mon > 11) return std::nullopt;
  char buf[64];
  // The day is space-padded to two places: "Mar  5 09:07:02 2031 GMT"; tm_year counts from 1900.
  std::snprintf(buf, sizeof buf, "%s %2d %02d:%02d:%02d %d GMT", kMonths[tm.tm_mon], tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
  return std::string(buf);
}

std::optional<std::string> fingerprint(std::string_view der) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // The digest is taken over the exact DER given; SHA-256's 32 bytes become 32 colon-separated hex
  // pairs, 95 chars.
  if (EVP_Digest(der.data(), der.size(), digest, &len, EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    if (i) out += ':';
    out += kHexUpper[digest[i] >> 4];
    out += kHexUpper[digest[i] & 0xf];
  }
  return out;
}

// The DER content octets read as an unsigned number, so a negative serial keeps
// its two's-complement bytes.
std::optional<std::string> serial_text(const ASN1_INTEGER* serial) {
  if (!serial) return std::nullopt;
  unsigned char* der = nullptr;
  // i2d writes the whole tag-length-content encoding; ASN1_get_object then skips the header, and
  // bit 0x80 of its result signals a parse error.
  int len = i2d_ASN1_INTEGER(serial, &der);
  if (len <= 0) return std::nullopt;
  // Frees the encoding through OPENSSL_free on every return path.
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> hold(der, [](unsigned char* p) { OPENSSL_free(p); });
  const unsigned char* p = der;
  long content_len = 0;
  int tag = 0, cls = 0;
  int info = ASN1_get_object(&p, &content_len, &tag, &cls, len);
  if (info & 0x80) return std::nullopt;
  const unsigned char* end = p + content_len;
  while (p < end && *p == 0) ++p;
  if (p == end) return std::string("00");
  std::string out;
  for (; p < end; ++p) {
    out += kHex[*p >> 4];
    out += kHex[*p & 0xf];
  }
  return out;
}

json text_or_null(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

json name_json(const CertificateName& name) {
  return {{"commonName", text_or_null(name.commonName)},
          {"country", text_or_null(name.country)},
          {"locality", text_or_null(name.locality)},
          {"organization", text_or_null(name.organization)},
          {"organizationalUnit", text_or_null(name.organizationalUnit)},
          {"stateOrProvince", text_or_null(name.stateOrProvince)}};
}

json address_json(const SocketAddress& a) {
  return {{"address", a.ip}, {"family", a.v6 ? "IPv6" : "IPv4"}, {"port", a.port}};
}

}  // namespace

std::optional<std::string> format_alt_name(const GENERAL_NAME* name) {
  if (!name) return std::nullopt;
  // DNS bytes are converted lossily, so bad UTF-8 is replaced rather than the name being dropped.
  if (name->type == GEN_DNS && name->d.dNSName) {
    const ASN1_IA5STRING* s = name->d.dNSName;
    std::string_view raw(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                         static_cast<std::size_t>(ASN1_STRING_length(s)));
    return "DNS:" + utf8_lossy(raw);
  }
  // Only 4-byte addresses qualify; a 16-byte IPv6 address gives nothing. Each byte prints in
  // decimal.
  if (name->type == GEN_IPADD && name->d.iPAddress && ASN1_STRING_length(name->d.iPAddress) == 4) {
    const unsigned char* b = ASN1_STRING_get0_data(name->d.iPAddress);
    return "IP:" + std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
  }
  return std::nullopt;
}

std::optional<PeerCertificateInfo> format_peer_certificate(std::string_view der) {
  // Empty input is refused before d2i_X509 is called.
  if (der.empty()) return std::nullopt;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<X509, X509Free> cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  // Trailing bytes mean the input is not one certificate.
  if (!cert || p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) return std::nullopt;

  // The fields are read independently, so one that fails only leaves that field null.
  PeerCertificateInfo info;
  info.subject = read_name(X509_get_subject_name(cert.get()));
  info.subjectAlternativeNames = alternative_names(cert.get());
  info.issuer = read_name(X509_get_issuer_name(cert.get()));
  info.validFrom = format_time(X509_get0_notBefore(cert.get()));
  info.validTo = format_time(X509_get0_notAfter(cert.get()));
  info.fingerprint = fingerprint(der);
  info.serialNumber = serial_text(X509_get0_serialNumber(cert.get()));
  return info;
}

json peer_certificate_json(const PeerCertificateInfo& info) {
  json subject = name_json(info.subject);
  // The alternative names sit inside the subject object.
  subject["alternativeNames"] = text_or_null(info.subjectAlternativeNames);
  return {{"fingerprint", text_or_null(info.fingerprint)},
          {"issuer", name_json(info.issuer)},
          {"serialNumber", text_or_null(info.serialNumber)},
          {"subject", std::move(subject)},
          {"validFrom", text_or_null(info.validFrom)},
          {"validTo", text_or_null(info.validTo)}};
}

namespace {
json url_remote_address(const std::string& final_url) {
  auto parsed = url::try_parse(final_url);
  // The host is "" when the URL does not parse or has none.
  std::string host = parsed && parsed->host ? *parsed->host : std::string();
  std::uint16_t port = final_url.starts_with("https://") ? 443 : 80;
  if (parsed && parsed->port) port = *parsed->port;
  return {{"address", host}, {"port", port}};
}
}  // namespace

json fallback_network_info(const std::string& final_url) {
  return {{"addresses", {{"remote", url_remote_address(final_url)}}}};
}

json build_connection_info(const ProbeResult& probe, const std::string& final_url, bool ssl_verification_enabled) {
  // A missing local address becomes address "" with port 0.
  json local = probe.local ? address_json(*probe.local) : json{{"address", ""}, {"port", 0}};
  json network = {{"addresses", {{"local", std::move(local)}, {"remote", address_json(probe.remote)}}}};
  if (final_url.starts_with("https://")) {
    // authorized and authorizationError come only from the verification setting, not from any
    // check made here.
    json tls = {{"authorizationError", ssl_verification_enabled ? json(nullptr) : json("SSL verification disabled")},
                {"authorized", ssl_verification_enabled},
                {"ephemeralKeyInfo", json::object()},
                {"reused", false}};
    if (probe.protocol) tls["protocol"] = *probe.protocol;
    if (probe.cipher)
      tls["cipher"] = {{"name", *probe.cipher},
                       {"standardName", *probe.cipher},
                       {"version", probe.protocol && *probe.protocol == "TLSv1.3" ? "TLSv1/SSLv3" : "TLSv1.2"}};
    if (probe.peerCertificate) tls["peerCertificate"] = peer_certificate_json(*probe.peerCertificate);
    network["tls"] = std::move(tls);
  }
  return network;
}

}  // namespace tolvek::http
