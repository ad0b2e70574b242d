/*
 * Keeps the command tables bucketed by name length and starts each matched call as a detached
 * coroutine on the least loaded worker. invoke picks the bucket, compares names byte for byte and
 * moves the call into run_command, which gets the arguments, runs the command and answers through
 * the call's responder.
 */
#include "core/dispatcher.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <cstring>
#include <stdexcept>

#include "core/command_families.h"

namespace tolvek {
namespace {

Task<void> run_command(CommandFn fn, Call call, AppState& state, platform::Shell& shell, Runtime& runtime,
                       [[maybe_unused]] Runtime::Lease lease) {
  // Taken out of the call first so both catch blocks can still answer when anything below throws.
  std::unique_ptr<Responder> responder = std::move(call.responder);
  try {
    CommandContext ctx{call.name, {}, state, shell, runtime, call.window_label};
    // A bytes payload skips JSON parsing and leaves the value null.
    if (call.bytes_payload) {
      ctx.parsed.bytes_payload = true;
      ctx.parsed.value = nullptr;
    } else {
      if (call.read_args) call.args_text = co_await run_blocking(runtime, std::move(call.read_args));
      ctx.parsed = parse_args(call.args_text);
      // Swapping with an empty string frees the buffer, not just the length.
      std::string().swap(call.args_text);  // large payloads: keep one copy only
    }
    json result = co_await fn(ctx);
    responder->resolve_value(result);
  } catch (const Rejection& r) {
    responder->reject(r.text());
  } catch (const std::exception& e) {
    responder->reject(e.what());
  }
}

}  // namespace

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

// A name outside 9 to 20 characters throws at construction; close_window, 12 characters, lands in
// by_length_[12].
Dispatcher::Dispatcher(AppState& state, platform::Shell& shell, Runtime& runtime, std::vector<CommandEntry> commands)
    : state_(state), shell_(shell), runtime_(runtime) {
  for (const auto& c : commands) {
    if (c.name.size() < kMinName || c.name.size() > kMaxName)
      throw std::logic_error("command name of unexpected length: " + std::string(c.name));
    by_length_[c.name.size()].push_back(c);
  }
}

bool Dispatcher::invoke(Call& call) {
  const std::size_t n = call.name.size();
  if (n < kMinName || n > kMaxName) return false;
  // Every entry here has length n, so memcmp over n bytes compares whole names; among duplicates
  // the first one stored wins.
  for (const auto& c : by_length_[n]) {
    if (std::memcmp(c.name.data(), call.name.data(), n) != 0) continue;
    Runtime::Placement at = runtime_.place_task();
    boost::asio::co_spawn(at.executor,
                          run_command(c.fn, std::move(call), state_, shell_, runtime_, std::move(at.lease)),
                          boost::asio::detached);
    return true;
  }
  return false;
}

std::vector<CommandEntry> Dispatcher::all_commands() {
  std::vector<CommandEntry> out;
  for (auto family : {commands::window_commands(), commands::files_commands(), commands::http_commands(),
                      commands::artifacts_commands(), commands::graphql_ws_commands(), commands::oauth2_commands(),
                      commands::git_commands(), commands::keychain_commands(), commands::updater_commands()})
    out.insert(out.end(), family.begin(), family.end());
  return out;
}

}  // namespace tolvek
