#pragma once
// The git family's commands, split by concern; commands.cpp puts them in one table.
#include <string>

#include "core/command.h"

namespace tolvek::commands::git {

// runner.cpp
Task<json> git_execute(CommandContext& ctx);
Task<json> git_status(CommandContext& ctx);
Task<json> git_check_available(CommandContext& ctx);
Task<json> git_detect_path(CommandContext& ctx);

// files.cpp
Task<json> git_dir_exists(CommandContext& ctx);
Task<json> git_create_dir(CommandContext& ctx);
Task<json> git_write_file(CommandContext& ctx);
Task<json> git_read_file(CommandContext& ctx);
Task<json> git_remove_dir(CommandContext& ctx);
Task<json> git_delete_file(CommandContext& ctx);
Task<json> git_list_dir(CommandContext& ctx);
Task<json> git_scan_dir(CommandContext& ctx);
Task<json> git_write_files(CommandContext& ctx);
Task<json> git_read_files(CommandContext& ctx);

// launch.cpp
Task<json> git_open_in_editor(CommandContext& ctx);
Task<json> git_open_in_vscode(CommandContext& ctx);
Task<json> git_detect_vscode(CommandContext& ctx);

// Starts `program` with the one argument "--version", output captured and
// dropped, no time limit; true only for a normal exit with code 0.
Task<bool> answers_version(std::string program);

}  // namespace tolvek::commands::git
