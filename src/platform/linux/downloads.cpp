// Page downloads → native save dialog → a 0600 file at the chosen place.
// WebKit writes the bytes into a private staging file (data folder, 0700); once it
// finished, the staging file's bytes are written to the chosen path by
// write_private_file (O_EXCL when new) on a thread of their own, and the staging
// file is removed. A cancelled dialog or a failed transfer leaves nothing.
#include "platform/linux/downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux/gtk_shell.h"
#include "platform/paths.h"
#include "util/dirs.h"

namespace tolvek::platform::linux_shell {
namespace {

struct Transfer {
  GtkShell* shell = nullptr;
  std::string staging;  // where WebKit writes
  std::string target;   // the user's choice
  bool failed = false;
};

constexpr const char* kTransferKey = "tolvek-transfer";

Transfer* transfer_of(WebKitDownload* d) { return static_cast<Transfer*>(g_object_get_data(G_OBJECT(d), kTransferKey)); }

void finish_on_thread(std::string staging, std::string target) {
  std::thread([staging = std::move(staging), target = std::move(target)] {
    std::ifstream in(staging, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool read_ok = in.good() || in.eof();
    in.close();
    if (read_ok) {
      if (const int err = write_private_file(target, bytes))
        std::fprintf(stderr, "tolvek: the download could not be saved to %s (os error %d)\n", target.c_str(), err);
    }
    ::unlink(staging.c_str());
  }).detach();
}

void on_failed(WebKitDownload* d, GError*, gpointer) {
  if (auto* t = transfer_of(d)) t->failed = true;
}

void on_finished(WebKitDownload* d, gpointer) {
  Transfer* t = transfer_of(d);
  if (!t || t->staging.empty()) return;
  if (t->failed || t->target.empty())
    ::unlink(t->staging.c_str());
  else
    finish_on_thread(t->staging, t->target);
  t->staging.clear();
}

// Main thread: the dialog's answer arrived.
void choose(WebKitDownload* d, std::optional<std::string> path) {
  Transfer* t = transfer_of(d);
  if (!t || !path) {
    webkit_download_cancel(d);
    return;
  }
  std::string staging;
  try {
    staging = private_data_dir("downloads") + "/XXXXXX.part";
  } catch (...) {
    webkit_download_cancel(d);
    return;
  }
  const int fd = ::mkstemps(staging.data(), 5);
  if (fd < 0) {
    webkit_download_cancel(d);
    return;
  }
  ::close(fd);
  t->staging = staging;
  t->target = *path;
  webkit_download_set_allow_overwrite(d, TRUE);
  webkit_download_set_destination(d, staging.c_str());
}

gboolean on_decide_destination(WebKitDownload* d, gchar* suggested, gpointer) {
  Transfer* t = transfer_of(d);
  if (!t) return FALSE;
  DialogSpec spec;
  spec.kind = DialogKind::SaveFile;
  if (suggested && *suggested) spec.file_name = std::string(suggested);
  g_object_ref(d);
  GtkShell* shell = t->shell;
  shell->show_file_dialog(spec, [shell, d](std::optional<std::string> path) {
    // The dialog's own thread: hand the answer back to the main thread.
    const bool posted = shell->post_main([d, path = std::move(path)]() mutable {
      choose(d, std::move(path));
      g_object_unref(d);
    });
    if (!posted) g_idle_add(+[](gpointer p) -> gboolean {
      auto* dl = static_cast<WebKitDownload*>(p);
      webkit_download_cancel(dl);
      g_object_unref(dl);
      return G_SOURCE_REMOVE;
    }, d);
  });
  return TRUE;  // the destination follows once the user chose
}

struct Watch {
  WebKitWebView* view;
  GtkShell* shell;
};

void on_download_started(WebKitWebContext*, WebKitDownload* d, gpointer p) {
  auto* w = static_cast<Watch*>(p);
  if (webkit_download_get_web_view(d) != w->view) {
    webkit_download_cancel(d);
    return;
  }
  auto* t = new Transfer{};
  t->shell = w->shell;
  g_object_set_data_full(G_OBJECT(d), kTransferKey, t, +[](gpointer x) {
    auto* tr = static_cast<Transfer*>(x);
    if (!tr->staging.empty()) ::unlink(tr->staging.c_str());
    delete tr;
  });
  g_signal_connect(d, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(d, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(d, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void watch_downloads(WebKitWebContext* context, WebKitWebView* view, GtkShell& shell) {
  auto* w = new Watch{view, &shell};
  g_signal_connect_data(context, "download-started", G_CALLBACK(on_download_started), w,
                        +[](gpointer x, GClosure*) { delete static_cast<Watch*>(x); }, GConnectFlags(0));
}

}  // namespace tolvek::platform::linux_shell
