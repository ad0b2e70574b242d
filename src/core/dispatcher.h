#pragma once
// Routes every page command by exact name to a task on the runtime's workers.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/command.h"

namespace tolvek {

// Answers one call exactly once; may be used from any thread.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(std::string json_text) = 0;
  // A command's answer as a value; a responder may write it in its own way (long strings beside
  // the document). By default, its text.
  virtual void resolve_value(const json& value) { resolve(write_json(value)); }
  virtual void reject(std::string text) = 0;
};

struct Call {
  std::string name;
  std::string args_text;  // the JSON object of arguments
  // When set, the arguments are still on their way (a large request body): the task reads
  // them on the blocking pool before anything else, never the main thread.
  std::function<std::string()> read_args;
  bool bytes_payload = false;
  std::string window_label = "main";
  std::unique_ptr<Responder> responder;
};

class Dispatcher {
 public:
  static constexpr std::size_t kMinName = 9, kMaxName = 20;

  Dispatcher(AppState& state, platform::Shell& shell, Runtime& runtime, std::vector<CommandEntry> commands);

  // Main thread. True when the name is a command and its task has started (the
  // call has been moved into it); false leaves the call untouched and unanswered.
  bool invoke(Call& call);

  // Every command of the program's families.
  static std::vector<CommandEntry> all_commands();

 private:
  AppState& state_;
  platform::Shell& shell_;
  Runtime& runtime_;
  std::array<std::vector<CommandEntry>, kMaxName + 1> by_length_;
};

// The shell's text for a name that is no command.
std::string not_found_text(std::string_view name);

}  // namespace tolvek
