#pragma once
// What every command function sees, and how families hand their commands to the dispatcher.
#include <span>
#include <string_view>

#include "core/runtime.h"
#include "platform/shell.h"
#include "state/app_state.h"
#include "util/args.h"
#include "util/json.h"
#include "util/rejection.h"

namespace tolvek {

struct CommandContext {
  std::string_view name;
  ParsedArgs parsed;
  AppState& state;
  platform::Shell& shell;
  Runtime& runtime;
  std::string_view window_label;  // the calling window

  ArgReader args() const { return ArgReader(name, parsed); }
};

// A command resolves with its JSON value or throws Rejection (any other
// exception rejects with its what()).
using CommandFn = Task<json> (*)(CommandContext&);

struct CommandEntry {
  std::string_view name;
  CommandFn fn;
};

}  // namespace tolvek
