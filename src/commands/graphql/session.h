#pragma once
// One graphql-transport-ws subscription over one WebSocket connection, relayed
// to the web views as "graphql-subscription-message" events.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "commands/graphql/handshake.h"
#include "core/runtime.h"
#include "platform/shell.h"
#include "state/app_state.h"
#include "util/json.h"

namespace tolvek::graphql {

inline constexpr std::string_view kMessageEvent = "graphql-subscription-message";

struct StopCore;

// The receiving end of a stop channel (capacity 1, no value). The channel is
// stopped by a message or by the sending end being dropped.
class StopReceiver {
 public:
  explicit StopReceiver(std::shared_ptr<StopCore> core) : core_(std::move(core)) {}
  StopReceiver(StopReceiver&&) noexcept = default;
  StopReceiver& operator=(StopReceiver&&) noexcept = default;
  ~StopReceiver();

  bool stopped() const;
  // `wake` runs (on the sender's thread, under the channel's lock, so it must only
  // post) whenever the channel becomes stopped.
  void on_stop(std::function<void()> wake);

 private:
  std::shared_ptr<StopCore> core_;
};

// A new channel: the sending end goes into AppState, the receiving end to the session.
std::pair<StopSender, StopReceiver> make_stop_channel();

struct SessionInputs {
  std::string request_id;
  HandshakeRequest request;
  std::string query;
  std::optional<json> variables;
  std::optional<std::string> operation_name;
};

// Starts the session as a detached task on the runtime; nobody waits for it.
void start_session(Runtime& runtime, platform::Shell& shell, SessionInputs inputs, StopReceiver stop);

// The client's messages, compact with keys in byte order.
std::string connection_init_message();
std::string subscribe_message(const std::string& id, const SessionInputs& in);
std::string pong_message();
std::string complete_message(const std::string& id);

}  // namespace tolvek::graphql
