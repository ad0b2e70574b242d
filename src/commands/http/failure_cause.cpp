/*
 * Maps a libcurl result code to a short failure class and builds a cause text from that class and
 * libcurl's message.
 */
#include "commands/http/failure_cause.h"

namespace tolvek::http {

// Unlisted codes, CURLE_OK included, fall into "error".
std::string_view failure_class(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "dns";
    case CURLE_OPERATION_TIMEDOUT:
      return "timeout";
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return "network";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return "ssl";
    default:
      return "error";
  }
}

// Trailing newlines, carriage returns and spaces are trimmed from the error buffer, and if nothing
// is left, libcurl's generic text for the code is used. For example, a timeout with the buffer
// "x\r\n" gives "timeout: x".
std::string failure_cause(CURLcode rc, std::string_view error_text) {
  std::string_view text = error_text;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  std::string out(failure_class(rc));
  out += ": ";
  if (text.empty()) text = curl_easy_strerror(rc);
  out += text;
  return out;
}

}  // namespace tolvek::http
