#include "bridge/page_calls.h"

#include <utility>

#include "bridge/answer_script.h"
#include "bridge/ipc_gate.h"
#include "util/utf8.h"

namespace tolvek::bridge {
namespace {

bool is_plugin(std::string_view name) { return name.starts_with("plugin:"); }

// Answers one message of the page: "R" or "E" and the text for a small answer, "D" and a delivery id for a
// large one, which goes as scripts of its own, or ["L" + document, places, strings...] for a document whose
// long ASCII strings ride in the reply beside it.
class MessageResponder : public Responder {
 public:
  MessageResponder(PageCalls& calls, std::unique_ptr<platform::MessageReply> reply)
      : calls_(calls), reply_(std::move(reply)) {}
  ~MessageResponder() override {
    if (reply_) send("Echannel closed");
  }
  void resolve(std::string text) override { answer(true, std::move(text)); }
  void resolve_value(const json& value) override {
    std::vector<LiftedString> lifted;
    std::string text = write_json(value, ipc::kLargeText, lifted);
    if (lifted.empty()) return answer(true, std::move(text));
    if (text.size() <= ipc::kLargeText && ipc::strings_fit_reply(lifted))
      return send_parts(std::move(text), std::move(lifted));
    send("D" + calls_.deliver(std::move(text), std::move(lifted)));
  }
  void reject(std::string text) override { answer(false, utf8_lossy(text)); }

 private:
  // A large text would become a script value on the main thread; it goes to the page as a
  // script of its own instead, and the message carries only its id.
  void answer(bool resolved, std::string text) {
    if (text.size() > ipc::kLargeText) {
      send("D" + calls_.deliver(resolved, std::move(text)));
      return;
    }
    text.insert(0, 1, resolved ? 'R' : 'E');
    send(std::move(text));
  }

  // A string that repeats its neighbour goes as that one's index (`body` and `data` of a slice are one text).
  void send_parts(std::string document, std::vector<LiftedString> lifted) {
    auto reply = std::move(reply_);
    if (!reply) return;
    const std::vector<long> same = ipc::repeated_strings(lifted);
    std::vector<platform::MessageReply::Item> items;
    items.reserve(lifted.size() + 2);
    items.emplace_back("L" + document);
    items.emplace_back(ipc::places_json(lifted));
    for (std::size_t i = 0; i < lifted.size(); i++) {
      if (same[i] >= 0)
        items.emplace_back(static_cast<double>(same[i]));
      else
        items.emplace_back(std::move(lifted[i].text));
    }
    reply->send_list(std::move(items));
  }

  void send(std::string text) {
    if (auto reply = std::move(reply_)) reply->send(std::move(text));
  }

  PageCalls& calls_;
  std::unique_ptr<platform::MessageReply> reply_;
};

// Answers one call that came through the app scheme; the answer is the response body, and the
// Tolvek-Answer header says whether it resolved, rejected or names a delivery.
class SchemeResponder : public Responder {
 public:
  SchemeResponder(PageCalls& calls, std::unique_ptr<platform::SchemeReply> reply)
      : calls_(calls), reply_(std::move(reply)) {}
  ~SchemeResponder() override {
    if (reply_) send(false, "channel closed");
  }
  void resolve(std::string text) override { send(true, std::move(text)); }
  void resolve_value(const json& value) override {
    std::vector<LiftedString> lifted;
    std::string text = write_json(value, ipc::kLargeText, lifted);
    if (lifted.empty()) return send(true, std::move(text));
    send(true, std::move(text), std::move(lifted));
  }
  void reject(std::string text) override { send(false, utf8_lossy(text)); }

 private:
  void send(bool resolved, std::string text, std::vector<LiftedString> lifted = {}) {
    auto reply = std::move(reply_);
    if (!reply) return;
    // A response body reaches the page in small pieces, each a turn of the main loop;
    // a large answer goes as a script of its own and the body names it.
    const char* outcome = resolved ? "resolved" : "rejected";
    if (!lifted.empty()) {
      text = calls_.deliver(std::move(text), std::move(lifted));
      outcome = "delivered";
      resolved = false;
    } else if (text.size() > ipc::kLargeText) {
      text = calls_.deliver(resolved, std::move(text));
      outcome = "delivered";
      resolved = false;
    }
    platform::SchemeResponse r;
    r.content_type = resolved ? "application/json; charset=utf-8" : "text/plain; charset=utf-8";
    r.headers = {{"Content-Type", r.content_type},
                 {std::string(ipc::kOutcomeHeader), outcome},
                 {"Cache-Control", "no-store"}};
    r.body = std::move(text);
    reply->respond(std::move(r));
  }

  PageCalls& calls_;
  std::unique_ptr<platform::SchemeReply> reply_;
};

}  // namespace

PageCalls::PageCalls(Dispatcher& dispatcher, platform::PageHost& host, const config::AppContext& config,
                     std::string key)
    : dispatcher_(dispatcher), host_(host), config_(config), key_(std::move(key)) {}

bool PageCalls::admits(std::string_view key) { return !key_.empty() && ipc::same_key(key, key_); }

void PageCalls::on_message(std::string name, std::string args, std::unique_ptr<platform::MessageReply> reply) {
  auto responder = std::make_unique<MessageResponder>(*this, std::move(reply));
  if (is_plugin(name)) {
    run_plugin(name, *responder);
    return;
  }
  Call call;
  call.name = std::move(name);
  call.args_text = std::move(args);
  call.responder = std::move(responder);
  dispatch(std::move(call));
}

bool PageCalls::owns(std::string_view path) { return ipc::is_bridge_path(path); }

// Checks and hand-over only; the body is read and the answer written elsewhere.
void PageCalls::on_request(platform::SchemeCall call, std::unique_ptr<platform::SchemeReply> reply) {
  ipc::SchemeRequest r;
  r.method = call.method;
  r.path = call.path;
  r.origin = call.header("Origin");
  r.referer = call.header("Referer");
  r.key = call.header(std::string(ipc::kKeyHeader).c_str());
  r.from_main_view = call.from_main_view;
  r.view_uri = call.view_uri;
  // The sandbox frame is served from the app's origin but runs in an opaque one; nothing it sends
  // reaches a command, whatever it carries. A refusal says nothing about why.
  auto target = call.from_sandbox ? std::nullopt : ipc::admit(r, key_);
  if (!target) {
    platform::SchemeResponse refused;
    refused.status = 403;
    refused.reason = "Forbidden";
    refused.content_type = "text/plain";
    reply->respond(std::move(refused));
    return;
  }
  auto responder = std::make_unique<SchemeResponder>(*this, std::move(reply));
  if (is_plugin(target->name)) {
    run_plugin(target->name, *responder);
    return;
  }
  Call c;
  c.name = std::move(target->name);
  c.read_args = std::move(call.read_body);
  c.responder = std::move(responder);
  dispatch(std::move(c));
}

void PageCalls::dispatch(Call call) {
  if (!dispatcher_.invoke(call)) call.responder->reject(not_found_text(call.name));
}

void PageCalls::run_plugin(const std::string& name, Responder& responder) {
  if (!config_.granted(name)) {
    responder.reject("Command " + name + " not allowed by ACL");
    return;
  }
  if (auto answer = host_.run_plugin(name))
    responder.resolve(std::move(*answer));
  else
    responder.reject(not_found_text(name));
}

std::string PageCalls::deliver(bool resolved, std::string text) {
  const std::string id = std::to_string(next_delivery_.fetch_add(1));
  host_.run_scripts(ipc::answer_scripts(id, resolved, std::move(text)));
  return id;
}

std::string PageCalls::deliver(std::string document, std::vector<LiftedString> lifted) {
  const std::string id = std::to_string(next_delivery_.fetch_add(1));
  host_.run_scripts(ipc::answer_scripts(id, std::move(document), std::move(lifted)));
  return id;
}

}  // namespace tolvek::bridge
