// The git workspace family: runner, folder commands and launchers.
#include "commands/git/internal.h"
#include "core/command_families.h"

namespace tolvek::commands {
namespace {

// Each page command name maps to the git function of the same name without its "git_" prefix.
const CommandEntry kCommands[] = {
    {"git_execute", git::git_execute},
    {"git_status", git::git_status},
    {"git_check_available", git::git_check_available},
    {"git_detect_path", git::git_detect_path},
    {"git_dir_exists", git::git_dir_exists},
    {"git_create_dir", git::git_create_dir},
    {"git_write_file", git::git_write_file},
    {"git_read_file", git::git_read_file},
    {"git_remove_dir", git::git_remove_dir},
    {"git_delete_file", git::git_delete_file},
    {"git_list_dir", git::git_list_dir},
    {"git_scan_dir", git::git_scan_dir},
    {"git_write_files", git::git_write_files},
    {"git_read_files", git::git_read_files},
    {"git_open_in_editor", git::git_open_in_editor},
    {"git_open_in_vscode", git::git_open_in_vscode},
    {"git_detect_vscode", git::git_detect_vscode},
};

}  // namespace

// The span refers to the static table above, so callers may keep it for the whole run.
std::span<const CommandEntry> git_commands() { return kCommands; }

}  // namespace tolvek::commands
