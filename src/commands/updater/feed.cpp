/*
 * Works out the release feed's https address and reads the feed's JSON into an update offer.
 * feed_address takes the base from the environment when it is set, otherwise from the built-in
 * value, and fill_placeholders then inserts the target and architecture. read_feed offers a
 * download only when the feed's version is newer than the running one. The download comes from
 * this platform's entry if there is one, else from the top-level fields.
 */
#include "commands/updater/feed.h"

#include <cstdlib>

#include "commands/updater/semver.h"
#include "util/json.h"
#include "util/url.h"
#include "util/utf8.h"

namespace tolvek::updater {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The search resumes after the inserted text, so a replacement that itself contains the pattern is
// not replaced again.
std::string replace_all(std::string s, std::string_view what, std::string_view with) {
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
  return s;
}

// Returns null when the key is missing or its value is not a string, so wrong-typed fields count
// as absent.
const json* string_field(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? &*it : nullptr;
}

}  // namespace

// A set variable wins even when it is blank. It is then trimmed to empty and gives the
// missing-endpoint error instead of falling back to the built-in base. Surrounding whitespace and
// any number of trailing slashes are removed before kFeedPath is appended.
std::variant<std::string, SetupError> feed_address(const std::optional<std::string>& env, std::string_view builtin) {
  std::string_view base = env ? std::string_view(*env) : builtin;
  while (!base.empty() && is_space(base.front())) base.remove_prefix(1);
  while (!base.empty() && is_space(base.back())) base.remove_suffix(1);
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  if (base.empty()) return SetupError{std::string(kEndpointMissingText)};
  std::string address = std::string(base) + std::string(kFeedPath);
  auto parsed = url::parse(address);
  if (auto* e = std::get_if<url::ParseError>(&parsed)) return SetupError{"Invalid updater endpoint URL: " + e->message};
  // Only https is accepted. Any other scheme is a setup error.
  if (std::get<url::Url>(parsed).scheme != "https") return SetupError{std::string(kInsecureText)};
  return address;
}

std::string fill_placeholders(std::string_view address, std::string_view target, std::string_view arch) {
  return replace_all(replace_all(std::string(address), "{{target}}", target), "{{arch}}", arch);
}

std::optional<std::string> feed_base_from_environment() {
  const char* v = std::getenv("DO_SPACES_CDN_URL");
  if (!v) return std::nullopt;
  std::string s(v);
  // A value that is not valid UTF-8 counts as unset, so the built-in base is used.
  if (!is_valid_utf8(s)) return std::nullopt;
  return s;
}

std::variant<std::optional<Offer>, CheckError> read_feed(std::string_view document, std::string_view running_version,
                                                         std::string_view platform_key) {
  // Parses without exceptions: a syntax error yields a discarded value, and it is reported like a
  // non-object.
  const json doc = json::parse(document.begin(), document.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    return CheckError{"Could not fetch a valid release JSON from the remote: the answer is not a JSON object"};
  const json* version = string_field(doc, "version");
  if (!version) return CheckError{"Could not fetch a valid release JSON from the remote: \"version\" is missing"};
  const std::string offered = version->get<std::string>();
  auto ov = parse_version(offered);
  if (!ov) return CheckError{"The release feed offers an invalid version: " + offered};
  auto rv = parse_version(running_version);
  if (!rv) return CheckError{"The running version is not a valid version: " + std::string(running_version)};
  // An equal or older version means up to date. The running version is validated only after the
  // offered one has parsed.
  if (compare(*ov, *rv) <= 0) return std::optional<Offer>{};

  // This platform's entry, else the top-level download.
  const json* source = nullptr;
  // A platforms entry that is not an object is ignored, and the top-level download is used
  // instead.
  if (auto p = doc.find("platforms"); p != doc.end() && p->is_object()) {
    if (auto entry = p->find(std::string(platform_key)); entry != p->end() && entry->is_object()) source = &*entry;
  }
  // The top level is used only when it has a string url. Its signature must then sit at the top
  // level too.
  if (!source && string_field(doc, "url")) source = &doc;
  if (!source)
    return CheckError{"The release feed has no download for the platform " + std::string(platform_key)};
  const json* dl = string_field(*source, "url");
  const json* sig = string_field(*source, "signature");
  if (!dl) return CheckError{"The release feed's download for " + std::string(platform_key) + " has no \"url\""};
  if (!sig)
    return CheckError{"The release feed's download for " + std::string(platform_key) + " has no \"signature\""};
  Offer o;
  o.version = offered;
  // Notes are always read from the top level, even when the download comes from a platform entry.
  if (const json* n = string_field(doc, "notes")) o.notes = n->get<std::string>();
  o.url = dl->get<std::string>();
  o.signature = sig->get<std::string>();
  auto u = url::try_parse(o.url);
  // The download address is checked last, so an offer is returned only with an https URL.
  if (!u || u->scheme != "https") return CheckError{"The release feed's download address is not an https URL: " + o.url};
  return std::optional<Offer>{std::move(o)};
}

}  // namespace tolvek::updater
