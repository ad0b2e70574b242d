// GraphQL subscriptions over WebSocket: start and stop one session per request id.
#include "commands/graphql/session.h"
#include "core/command_families.h"

namespace tolvek {
namespace commands {
namespace {

struct GraphQLSubscribeArgs {
  std::string requestId, url, query;
  std::optional<json> variables;
  std::optional<std::string> operationName;
  std::optional<std::map<std::string, std::string>> headers;
};

}  // namespace
}  // namespace commands

template <>
struct ArgTraits<commands::GraphQLSubscribeArgs> {
  static commands::GraphQLSubscribeArgs read(const ValueRef& v) {
    RecordReader r(v, "GraphQLSubscribeArgs", {"requestId", "url", "query", "variables", "operationName", "headers"});
    commands::GraphQLSubscribeArgs a;
    a.requestId = r.required<std::string>("requestId");
    a.url = r.required<std::string>("url");
    a.query = r.required<std::string>("query");
    a.variables = r.optional<json>("variables");
    a.operationName = r.optional<std::string>("operationName");
    a.headers = r.optional<std::map<std::string, std::string>>("headers");
    return a;
  }
};

namespace commands {
namespace {

// Takes the id's entry out of the registry and tells its session to stop. The
// handle is dropped on return, which would stop the session as well.
void stop_session(AppState& state, const std::string& request_id) {
  if (auto handle = state.graphql_sessions.remove(request_id)) (*handle)->fire();
}

json subscribe_now(CommandContext& ctx) {
  auto args = ctx.args().required<GraphQLSubscribeArgs>("args");
  stop_session(ctx.state, args.requestId);
  auto [sender, receiver] = graphql::make_stop_channel();
  // An entry that appeared meanwhile is replaced; its dropped handle stops its session.
  ctx.state.graphql_sessions.insert(args.requestId, std::move(sender));

  // A rejection here leaves the new handle registered without a session.
  graphql::HandshakeRequest request =
      graphql::build_handshake_request(args.url, args.headers.value_or(std::map<std::string, std::string>{}));

  graphql::SessionInputs inputs{std::move(args.requestId), std::move(request), std::move(args.query),
                                std::move(args.variables), std::move(args.operationName)};
  graphql::start_session(ctx.runtime, ctx.shell, std::move(inputs), std::move(receiver));
  return json{{"ok", true}};
}

json unsubscribe_now(CommandContext& ctx) {
  auto request_id = ctx.args().required<std::string>("requestId");
  stop_session(ctx.state, request_id);
  return json{{"ok", true}};
}

// Nothing here waits, so the bodies are plain functions.
Task<json> graphql_subscribe(CommandContext& ctx) { co_return subscribe_now(ctx); }
Task<json> graphql_unsubscribe(CommandContext& ctx) { co_return unsubscribe_now(ctx); }

constexpr CommandEntry kCommands[] = {
    {"graphql_subscribe", graphql_subscribe},
    {"graphql_unsubscribe", graphql_unsubscribe},
};

}  // namespace

std::span<const CommandEntry> graphql_ws_commands() { return kCommands; }

}  // namespace commands
}  // namespace tolvek
