// The file dialogs in the real GTK shell: a default path no file system can hold, or filters no
// dialog can offer, open the dialog at once as it would open without them, and leave the main thread
// free for the next command; a long real path still opens its folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "support/real_shell.h"

#include <gtk/gtk.h>

using namespace std::chrono_literals;
using tolvek::json;
using tolvek::testing::answer_of;
using tolvek::testing::call_async;
using tolvek::testing::on_gtk;
using tolvek::testing::Outcome;
using tolvek::testing::wait_until;

namespace {

using Clock = std::chrono::steady_clock;

// The shown file chooser: without a portal, GTK's native chooser is a GtkFileChooserDialog of its own.
GtkWidget* shown_chooser_on_main() {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
  g_list_free(all);
  return found;
}

bool chooser_shown() {
  return on_gtk([] { return shown_chooser_on_main() != nullptr; });
}

std::optional<std::string> chooser_folder() {
  return on_gtk([]() -> std::optional<std::string> {
    GtkWidget* w = shown_chooser_on_main();
    if (!w) return std::nullopt;
    gchar* f = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(w));
    if (!f) return std::string("(none)");
    std::string folder = f;
    g_free(f);
    return folder;
  });
}

void cancel_chooser() {
  on_gtk([] {
    if (GtkWidget* w = shown_chooser_on_main()) gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
    return true;
  });
}

struct Shown {
  Clock::duration to_show{};
  Clock::duration quick_answer{};
  std::optional<std::string> folder;
  Outcome answer;
};

// Calls the command, times quick commands issued while its dialog is built and once it is up, reads the folder the
// dialog opened in (once it has settled on `expect_folder`, when given), then cancels.
Shown show(const std::string& command, const json& args, std::chrono::milliseconds limit,
           const std::optional<std::string>& expect_folder = std::nullopt) {
  Shown s;
  // A command that needs the main thread too, as every window command does.
  const auto quick = [&] {
    const auto t = Clock::now();
    auto f = call_async("get_system_theme", json::object());
    const Outcome theme = answer_of(f, limit);
    EXPECT_TRUE(theme.resolved) << theme.text;
    s.quick_answer = std::max(s.quick_answer, Clock::now() - t);
  };
  const auto t0 = Clock::now();
  auto f = call_async(command, args);
  std::this_thread::sleep_for(100ms);
  quick();  // while the dialog is being built
  EXPECT_TRUE(wait_until(chooser_shown, limit)) << command << ": no dialog within " << limit.count() << " ms";
  s.to_show = Clock::now() - t0;
  // GTK lays out what it shows of the folder after the dialog is up: the main thread must stay free.
  std::this_thread::sleep_for(1s);
  quick();
  if (expect_folder) wait_until([&] { return chooser_folder() == expect_folder; }, 10s);
  s.folder = chooser_folder();
  cancel_chooser();
  s.answer = answer_of(f, limit);
  EXPECT_TRUE(wait_until([] { return !chooser_shown(); }, 10s));
  return s;
}

long ms(Clock::duration d) { return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); }

TEST(FileDialogs, PathsAndFiltersNoDialogCanUseOpenAtOnceAsAPlainDialogOpens) {
  const std::string huge = "/tmp/" + std::string(10 << 20, 'a');
  const std::string with_nul("/usr\0/share", 11);
  json extensions = json::array();
  for (int i = 0; i < 200000; ++i) extensions.push_back("e" + std::to_string(i));
  const json many_extensions = json::array({{{"name", "Many"}, {"extensions", extensions}}});
  struct Case {
    std::string command;
    json plain, given;
    std::string cancelled;
  } cases[] = {
      {"select_folder", {{"title", "x"}}, {{"title", "x"}, {"defaultPath", huge}}, R"({"canceled":true,"folderPath":null})"},
      {"select_folder", {{"title", "x"}}, {{"title", "x"}, {"defaultPath", with_nul}}, R"({"canceled":true,"folderPath":null})"},
      {"select_file", {{"options", json::object()}}, {{"options", {{"defaultPath", huge}}}}, R"({"canceled":true,"filePath":null})"},
      {"save_file", {{"options", json::object()}}, {{"options", {{"defaultPath", huge}}}}, R"({"filePath":null,"success":false})"},
      // Filters no dialog can offer: it opens as without them.
      {"select_file", {{"options", json::object()}}, {{"options", {{"filters", many_extensions}}}}, R"({"canceled":true,"filePath":null})"},
      {"save_file", {{"options", json::object()}}, {{"options", {{"filters", {{{"name", huge}, {"extensions", {"json"}}}}}}}}, R"({"filePath":null,"success":false})"},
  };
  for (const auto& c : cases) {
    const Shown plain = show(c.command, c.plain, 30s);
    // A stall here was tens of seconds per 10 MiB; a normal call is well under one.
    const auto limit = std::max<std::chrono::milliseconds>(10s, 5 * std::chrono::duration_cast<std::chrono::milliseconds>(plain.to_show));
    const Shown given = show(c.command, c.given, limit);
    std::printf("%s: plain dialog %ld ms, with what no dialog can use %ld ms, quick command %ld ms\n", c.command.c_str(),
                ms(plain.to_show), ms(given.to_show), ms(given.quick_answer));
    EXPECT_LT(given.to_show, limit) << c.command;
    EXPECT_LT(given.quick_answer, 5s) << c.command;
    EXPECT_EQ(given.folder, plain.folder) << c.command;
    EXPECT_EQ(given.answer.text, c.cancelled) << c.command;
    EXPECT_EQ(plain.answer.text, c.cancelled) << c.command;
  }
}

TEST(FileDialogs, ALongRealPathStillOpensItsFolder) {
  std::filesystem::path deep = std::filesystem::temp_directory_path() / ("tolvek-dialogs-" + std::to_string(::getpid()));
  const std::filesystem::path root = deep;
  while (deep.string().size() < PATH_MAX - 300) deep /= std::string(200, 'd');
  std::filesystem::create_directories(deep);
  const std::string folder = deep.string();
  ASSERT_GT(folder.size(), 3500u);
  for (const char* command : {"select_folder", "select_file"}) {
    const json args = std::string(command) == "select_folder" ? json{{"defaultPath", folder}}
                                                              : json{{"options", {{"defaultPath", folder}}}};
    const Shown s = show(command, args, 30s, folder);
    EXPECT_EQ(s.folder, folder) << command;
  }
  std::filesystem::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) { return tolvek::testing::run_tests_on_real_shell(argc, argv); }
