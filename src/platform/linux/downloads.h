#pragma once
// Downloads the page offers (vault key, backups): the native save dialog picks
// the place; the file is written there private to the user, since such files carry
// secrets. A dismissed dialog writes nothing.
#include <webkit2/webkit2.h>

namespace tolvek::platform::linux_shell {

class GtkShell;

// Handles every download of `context`; those of views other than `view` are refused.
void watch_downloads(WebKitWebContext* context, WebKitWebView* view, GtkShell& shell);

}  // namespace tolvek::platform::linux_shell
