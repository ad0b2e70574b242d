#pragma once
// Text fields of a server certificate and the response's `network` object.
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

typedef struct GENERAL_NAME_st GENERAL_NAME;

namespace tolvek::http {

struct ProbeResult;

struct CertificateName {
  std::optional<std::string> commonName, organization, organizationalUnit, locality, stateOrProvince, country;
};

struct PeerCertificateInfo {
  CertificateName subject;
  std::optional<std::string> subjectAlternativeNames;
  CertificateName issuer;
  std::optional<std::string> validFrom, validTo, fingerprint, serialNumber;
};

// Nothing when `der` is not one well-formed X.509 certificate.
std::optional<PeerCertificateInfo> format_peer_certificate(std::string_view der);

// "DNS:name", "IP:a.b.c.d", or nothing for every other kind of name.
std::optional<std::string> format_alt_name(const GENERAL_NAME* name);

// The `peerCertificate` object of TlsInfo (absent texts are null).
json peer_certificate_json(const PeerCertificateInfo& info);

// NetworkInfo: addresses from the probe (or from `final_url`), and TlsInfo when
// `final_url` starts with "https://".
json build_connection_info(const ProbeResult& probe, const std::string& final_url, bool ssl_verification_enabled);

// The `network` object when the probe gave nothing in time: only the remote
// address, taken from `final_url`.
json fallback_network_info(const std::string& final_url);

}  // namespace tolvek::http
