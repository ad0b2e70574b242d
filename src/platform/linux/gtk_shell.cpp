#include "platform/linux/gtk_shell.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/linux/appearance.h"
#include "platform/linux/main_window.h"

namespace tolvek::platform::linux_shell {

GtkShell::GtkShell(const config::AppContext& config, ShellOptions options)
    : config_(config), options_(std::move(options)) {}

GtkShell::~GtkShell() = default;

}  // namespace tolvek::platform::linux_shell

namespace tolvek::platform {
std::unique_ptr<AppShell> create_app_shell(const config::AppContext& config, ShellOptions options, int& argc,
                                           char**& argv) {
  // The program name is the application's identifier, as the desktop entry and the icons are named:
  // the desktop then groups the window with its launcher and shows its icon.
  g_set_prgname(config.identifier.c_str());
  g_set_application_name(config.product_name.c_str());
  // gtk_init would exit by itself without a display, before our fatal text is printed.
  if (!gtk_init_check(&argc, &argv)) {
    const char* display = std::getenv("DISPLAY");
    throw std::runtime_error(display && *display ? std::string("cannot open display: ") + display
                                                 : std::string("cannot open display (DISPLAY is not set)"));
  }
  gtk_window_set_default_icon_name(config.identifier.c_str());
  return std::make_unique<linux_shell::GtkShell>(config, std::move(options));
}
}  // namespace tolvek::platform

namespace tolvek::platform::linux_shell {

void GtkShell::create_main_window() {
  main_ = std::make_unique<MainWindow>(*this);
  main_alive_ = true;
}

void GtkShell::on_main_window_destroyed() {
  main_alive_ = false;
  gtk_main_quit();
}

void GtkShell::run_event_loop() {
  gtk_main();
  {
    std::lock_guard lock(queue_mutex_);
    closed_ = true;
  }
  // Nothing is saved or cleaned up on the way out; tasks end with the process.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

bool GtkShell::post_main(std::function<void()> fn) {
  std::lock_guard lock(queue_mutex_);
  if (closed_) return false;
  queue_.push_back(std::move(fn));
  if (!drain_scheduled_) {
    drain_scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, reinterpret_cast<GSourceFunc>(&GtkShell::drain), this, nullptr);
  }
  return true;
}

int GtkShell::drain(void* p) {
  auto* self = static_cast<GtkShell*>(p);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(self->queue_mutex_);
    batch.swap(self->queue_);
    self->drain_scheduled_ = false;
  }
  // New posts made while this batch runs schedule another drain: order is kept.
  for (auto& fn : batch) fn();
  return G_SOURCE_REMOVE;
}

namespace {
// The pieces of one large answer, handed over one per turn of the main loop at idle
// priority: input, painting and other calls go first.
struct Delivery {
  GtkShell* shell;
  std::vector<std::string> scripts;
  std::size_t next = 0;
};
}  // namespace

void GtkShell::run_scripts(std::vector<std::string> scripts) {
  if (scripts.empty()) return;
  {
    std::lock_guard lock(queue_mutex_);
    if (closed_) return;
  }
  auto* d = new Delivery{this, std::move(scripts), 0};
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer p) -> gboolean {
        auto* d = static_cast<Delivery*>(p);
        if (d->shell->main_alive_) d->shell->main_->deliver(d->scripts[d->next]);
        std::string().swap(d->scripts[d->next]);
        return ++d->next < d->scripts.size() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      d, [](gpointer p) { delete static_cast<Delivery*>(p); });
}

std::optional<std::string> GtkShell::run_plugin(std::string_view name) {
  return main_alive_ ? main_->run_plugin(name) : std::nullopt;
}

bool GtkShell::emit(std::string_view event, const json& payload) {
  std::string script = "window.__tolvekEmit&&window.__tolvekEmit(" + write_json(std::string(event)) + "," +
                       write_json(payload) + ")";
  return post_main([this, script = std::move(script)] {
    if (main_alive_) main_->evaluate(script);
  });
}

Window* GtkShell::window(std::string_view label) {
  if (label == "main" && main_alive_) return main_.get();
  return nullptr;
}

bool GtkShell::is_dark_mode() { return desktop_prefers_dark(); }

void GtkShell::set_window_chrome(bool dark, std::optional<std::string> appearance_name) {
  if (!main_alive_) return;
  // Chrome only: the setting changes how GTK draws our window, never what we read back
  // as the desktop's appearance.
  bool prefer_dark = dark;
  if (appearance_name) prefer_dark = *appearance_name == "NSAppearanceNameDarkAqua";
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", prefer_dark ? TRUE : FALSE, nullptr);
  main_->set_background_color(dark ? kDarkBackground : kLightBackground);
}

void GtkShell::install_menu_bar(const std::vector<Submenu>& menus,
                                std::function<void(const std::string& id)> on_choice) {
  if (main_alive_) main_->install_menu_bar(menus, std::move(on_choice));
}

void GtkShell::show_file_dialog(const DialogSpec& desc, std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  if (desc.kind == DialogKind::PickFolder) action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  if (desc.kind == DialogKind::SaveFile) action = GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkWindow* parent = main_alive_ ? main_->gtk_window() : nullptr;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(desc.title ? desc.title->c_str() : nullptr, parent,
                                                              action, nullptr, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  if (desc.directory) gtk_file_chooser_set_current_folder(fc, desc.directory->c_str());
  if (desc.file_name && desc.kind == DialogKind::SaveFile) gtk_file_chooser_set_current_name(fc, desc.file_name->c_str());
  for (const auto& f : desc.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      const std::string pattern = "*." + ext;
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(fc, filter);
  }
  auto* cb = new std::function<void(std::optional<std::string>)>(std::move(done));
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer p) {
                     auto* cb = static_cast<std::function<void(std::optional<std::string>)>*>(p);
                     std::optional<std::string> path;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                         path = f;
                         g_free(f);
                       }
                     }
                     // The completion (a file write for saving) runs on a short-lived thread of its own.
                     std::thread([cb, path = std::move(path)]() mutable {
                       (*cb)(std::move(path));
                       delete cb;
                     }).detach();
                     g_object_unref(d);
                   }),
                   cb);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace tolvek::platform::linux_shell
