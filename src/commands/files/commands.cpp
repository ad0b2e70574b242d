// Native file dialogs: pick a file, pick a folder, save content.
#include "commands/files/save_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <cerrno>
#include <climits>

#include "core/command_families.h"
#include "core/main_thread.h"
#include "util/base64.h"
#include "util/dirs.h"
#include "util/os_error.h"
#include "util/utf8.h"

namespace tolvek {

// Reads one filter record; both "name" and "extensions" are required, so a filter lacking either
// fails the read of the options record that holds it.
template <>
struct ArgTraits<platform::FileFilter> {
  static platform::FileFilter read(const ValueRef& v) {
    RecordReader r(v, "FileFilter", {"name", "extensions"});
    platform::FileFilter f;
    f.name = r.required<std::string>("name");
    f.extensions = r.required<std::vector<std::string>>("extensions");
    return f;
  }
};

namespace commands {
namespace {

// Every field may be absent; defaultPath and filters are screened by nameable, non_empty and
// showable before they reach the dialog.
struct SelectFileOptions {
  std::optional<std::string> title, defaultPath;
  std::optional<std::vector<platform::FileFilter>> filters;
};
// binary and isBase64 mean the same thing to save_file: either one set to true asks for content to
// be base64-decoded.
struct SaveFileOptions {
  std::optional<std::string> content, defaultPath;
  std::optional<std::vector<platform::FileFilter>> filters;
  std::optional<bool> binary, isBase64;
};

}  // namespace
}  // namespace commands

template <>
struct ArgTraits<commands::SelectFileOptions> {
  // Reads only the three listed keys; absent ones stay nullopt.
  static commands::SelectFileOptions read(const ValueRef& v) {
    RecordReader r(v, "SelectFileOptions", {"title", "defaultPath", "filters"});
    commands::SelectFileOptions o;
    o.title = r.optional<std::string>("title");
    o.defaultPath = r.optional<std::string>("defaultPath");
    o.filters = r.optional<std::vector<platform::FileFilter>>("filters");
    return o;
  }
};

template <>
struct ArgTraits<commands::SaveFileOptions> {
  static commands::SaveFileOptions read(const ValueRef& v) {
    RecordReader r(v, "SaveFileOptions", {"content", "defaultPath", "filters", "binary", "isBase64"});
    commands::SaveFileOptions o;
    o.content = r.optional<std::string>("content");
    o.defaultPath = r.optional<std::string>("defaultPath");
    o.filters = r.optional<std::vector<platform::FileFilter>>("filters");
    o.binary = r.optional<bool>("binary");
    o.isBase64 = r.optional<bool>("isBase64");
    return o;
  }
};

namespace commands {

// Decoding is attempted only when asked, and content that does not decode is written as the text
// itself rather than rejected.
std::string save_file_bytes(const std::string& content, bool decode) {
  if (decode)
    if (auto bytes = base64::try_decode(content)) return std::move(*bytes);
  return content;
}

// The answer shows the path through utf8_lossy, while the file is written at the exact bytes of
// `path`. A write failure answers success false with the error text instead of rejecting the
// command.
json write_saved_file(const std::string& path, const std::string& bytes) {
  const std::string shown = utf8_lossy(path);
  if (const int err = write_whole_file(path, bytes))
    return json{{"error", os_error_text(err)}, {"filePath", shown}, {"success", false}};
  return json{{"filePath", shown}, {"success", true}};
}

namespace {

// Shows the dialog on the main thread; `complete` runs on the dialog's own
// thread with the chosen path and its result comes back over a one-shot channel.
// nullopt: the answer was lost. A plain function, so nothing is captured from a
// coroutine frame.
auto dialog_answer(platform::Shell& shell, platform::DialogSpec desc,
                   std::function<json(std::optional<std::string>)> complete) {
  // The handler is kept behind a shared_ptr so the OneShot state and the posted closure can both
  // reach it. The result is posted to the handler's own executor, so the awaiting coroutine
  // resumes there and not on the dialog's thread.
  return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(std::optional<json>)>(
      [&shell](auto handler, platform::DialogSpec desc, std::function<json(std::optional<std::string>)> complete) {
        auto ex = boost::asio::get_associated_executor(handler);
        auto state = std::make_shared<OneShot<json>::State>();
        auto h = std::make_shared<decltype(handler)>(std::move(handler));
        state->handler = [ex, h](std::optional<json> v) {
          boost::asio::post(ex, [h, v = std::move(v)]() mutable { std::move (*h)(std::move(v)); });
        };
        auto sender = std::make_shared<OneShot<json>::Sender>(state);
        // Only the sender is shared with the dialog callback; sending through it completes the
        // state whose handler was set above.
        const bool posted = shell.post_main([&shell, desc = std::move(desc), complete = std::move(complete), sender] {
          shell.show_file_dialog(desc, [complete, sender](std::optional<std::string> path) {
            // complete runs here, on the dialog's thread, so for save_file the file is written
            // before the answer travels back.
            sender->send(complete(std::move(path)));
          });
        });
        // When the main thread takes no more work, the answer is lost at once, and run_dialog
        // turns it into a "channel closed" rejection.
        if (!posted) state->complete(std::nullopt);
      },
      boost::asio::use_awaitable, std::move(desc), std::move(complete));
}

Task<json> run_dialog(CommandContext& ctx, platform::DialogSpec desc,
                      std::function<json(std::optional<std::string>)> complete) {
  std::optional<json> answer = co_await dialog_answer(ctx.shell, std::move(desc), std::move(complete));
  if (!answer) throw Rejection("channel closed");
  co_return std::move(*answer);
}

// A path no file system can hold (past the system's limit, or with a NUL inside) names nothing:
// the dialog opens as it would without one. GTK would otherwise spend seconds per MiB on it,
// with the main thread held.
std::optional<std::string> nameable(const std::optional<std::string>& s) {
  // Size must be strictly below PATH_MAX, so a path of exactly PATH_MAX bytes is dropped as well.
  if (s && s->size() < PATH_MAX && s->find('\0') == std::string::npos) return s;
  return std::nullopt;
}

// Filters past what a dialog can offer a person make it open as it would without filters, every
// file shown: GTK's cost grows faster than their count (4,000 filters held the main thread 37 s,
// 200,000 extensions 136 s, a 10 MiB name 28 s).
constexpr std::size_t kMaxFilters = 256;
constexpr std::size_t kMaxExtensions = 4096;  // in all the filters together
constexpr std::size_t kMaxFilterName = 4096;

std::vector<platform::FileFilter> showable(std::optional<std::vector<platform::FileFilter>> filters) {
  // All or nothing: with three filters of 2,000, 2,000 and 200 extensions the running total
  // reaches 4,200 at the third, past 4,096, and the dialog gets no filters at all.
  if (!filters || filters->size() > kMaxFilters) return {};
  std::size_t extensions = 0;
  for (const auto& f : *filters) {
    extensions += f.extensions.size();
    if (f.name.size() > kMaxFilterName || extensions > kMaxExtensions) return {};
  }
  return std::move(*filters);
}

// Applied after nameable, so an empty or unnameable defaultPath both leave the dialog's folder
// unset.
std::optional<std::string> non_empty(const std::optional<std::string>& s) {
  if (s && !s->empty()) return s;
  return std::nullopt;
}

Task<json> select_file(CommandContext& ctx) {
  // The whole options record may be absent, unlike select_folder, which reads title and
  // defaultPath as top-level arguments.
  auto opts = ctx.args().optional<SelectFileOptions>("options").value_or(SelectFileOptions{});
  platform::DialogSpec desc;
  desc.kind = platform::DialogKind::PickFile;
  desc.title = opts.title;
  desc.directory = non_empty(nameable(opts.defaultPath));
  desc.filters = showable(std::move(opts.filters));
  std::function<json(std::optional<std::string>)> complete = [](std::optional<std::string> path) -> json {
    if (!path) return json{{"canceled", true}, {"filePath", nullptr}};
    return json{{"canceled", false}, {"filePath", utf8_lossy(*path)}};
  };
  json result = co_await run_dialog(ctx, std::move(desc), std::move(complete));
  co_return result;
}

Task<json> select_folder(CommandContext& ctx) {
  auto a = ctx.args();
  auto title = a.optional<std::string>("title");
  auto default_path = a.optional<std::string>("defaultPath");
  platform::DialogSpec desc;
  desc.kind = platform::DialogKind::PickFolder;
  desc.title = title;
  desc.directory = non_empty(nameable(default_path));
  std::function<json(std::optional<std::string>)> complete = [](std::optional<std::string> path) -> json {
    if (!path) return json{{"canceled", true}, {"folderPath", nullptr}};
    return json{{"canceled", false}, {"folderPath", utf8_lossy(*path)}};
  };
  json result = co_await run_dialog(ctx, std::move(desc), std::move(complete));
  co_return result;
}

Task<json> save_file(CommandContext& ctx) {
  // Here the options record is required, and its content is decoded before the dialog opens, not
  // after a path is chosen.
  auto opts = ctx.args().required<SaveFileOptions>("options");
  const bool decode = opts.binary.value_or(false) || opts.isBase64.value_or(false);
  std::string bytes = save_file_bytes(opts.content.value_or(""), decode);
  platform::DialogSpec desc;
  desc.kind = platform::DialogKind::SaveFile;
  // Used as the suggested file name, passed only through nameable, so an empty name is kept.
  desc.file_name = nameable(opts.defaultPath);
  desc.filters = showable(std::move(opts.filters));
  std::function<json(std::optional<std::string>)> complete =
      [bytes = std::move(bytes)](std::optional<std::string> path) -> json {
    if (!path) return json{{"filePath", nullptr}, {"success", false}};
    return write_saved_file(*path, bytes);
  };
  json result = co_await run_dialog(ctx, std::move(desc), std::move(complete));
  co_return result;
}

// Command names as the page sends them, paired with their handlers.
constexpr CommandEntry kCommands[] = {
    {"select_file", select_file},
    {"select_folder", select_folder},
    {"save_file", save_file},
};

}  // namespace

// The span points at a static array, so it stays valid for the whole run.
std::span<const CommandEntry> files_commands() { return kCommands; }

}  // namespace commands
}  // namespace tolvek
