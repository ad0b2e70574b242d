// WebDriver sessions: in automation mode the tests drive the real window, and a session's new view
// is the main view itself.
#include "platform/linux/main_window.h"

namespace tolvek::platform::linux_shell {

void MainWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer p) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "tolvek");
  webkit_application_info_set_version(info, 1, 1, 8);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), p);
}

WebKitWebView* MainWindow::on_automation_create_view(WebKitAutomationSession*, gpointer p) {
  return static_cast<MainWindow*>(p)->view_;
}

}  // namespace tolvek::platform::linux_shell
