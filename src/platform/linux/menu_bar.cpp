// The menu bar above the web view: the items of the menu model with their accelerators, the
// editing items run as WebKit editing commands.
#include "platform/linux/main_window.h"

namespace tolvek::platform::linux_shell {

namespace {
// A key of 0 means no accelerator, and install_menu_bar then adds none.
struct Accel {
  guint key = 0;
  GdkModifierType mods = GdkModifierType(0);
};

// Each part before the last '+' is read as a modifier and the rest as the key. For example,
// "CmdOrCtrl+Shift+S" gives Control|Shift with key 's'. Unknown modifier names are ignored.
Accel parse_accelerator(const std::string& desc) {
  Accel a;
  if (desc.empty()) return a;
  // Full screen is F11 on this desktop.
  if (desc == "Ctrl+CmdOrCtrl+F") return Accel{GDK_KEY_F11, GdkModifierType(0)};
  std::size_t start = 0;
  int mods = 0;
  for (;;) {
    const auto plus = desc.find('+', start);
    // A '+' in the last position ends the loop, so "Ctrl++" gives Control with the key "+".
    if (plus == std::string::npos || plus == desc.size() - 1) break;
    const std::string part = desc.substr(start, plus - start);
    if (part == "CmdOrCtrl" || part == "Ctrl") mods |= GDK_CONTROL_MASK;
    else if (part == "Shift") mods |= GDK_SHIFT_MASK;
    else if (part == "Alt") mods |= GDK_MOD1_MASK;
    start = plus + 1;
  }
  const std::string key = desc.substr(start);
  // Punctuation is mapped by hand. Single characters are lowercased, so case in the text never
  // adds Shift. Longer names such as "F5" go through GDK's key names.
  if (key == ",") a.key = GDK_KEY_comma;
  else if (key == "=") a.key = GDK_KEY_equal;
  else if (key == "-") a.key = GDK_KEY_minus;
  else if (key.size() == 1) a.key = gdk_unicode_to_keyval(static_cast<guint32>(g_ascii_tolower(key[0])));
  else a.key = gdk_keyval_from_name(key.c_str());
  a.mods = GdkModifierType(mods);
  return a;
}

struct StandardSpec {
  const char* label;
  const char* command;
  guint key;
  GdkModifierType mods;
};

// Undo and Redo are given as plain command strings, and the rest use WebKit's editing command
// constants. Any other item gets an empty label and command and no key.
StandardSpec standard_spec(StandardItem s) {
  switch (s) {
    case StandardItem::Undo: return {"_Undo", "Undo", GDK_KEY_z, GDK_CONTROL_MASK};
    case StandardItem::Redo: return {"_Redo", "Redo", GDK_KEY_z, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)};
    case StandardItem::Cut: return {"Cu_t", WEBKIT_EDITING_COMMAND_CUT, GDK_KEY_x, GDK_CONTROL_MASK};
    case StandardItem::Copy: return {"_Copy", WEBKIT_EDITING_COMMAND_COPY, GDK_KEY_c, GDK_CONTROL_MASK};
    case StandardItem::Paste: return {"_Paste", WEBKIT_EDITING_COMMAND_PASTE, GDK_KEY_v, GDK_CONTROL_MASK};
    case StandardItem::SelectAll:
      return {"Select _All", WEBKIT_EDITING_COMMAND_SELECT_ALL, GDK_KEY_a, GDK_CONTROL_MASK};
    default: return {"", "", 0, GdkModifierType(0)};
  }
}
}  // namespace

void MainWindow::install_menu_bar(const std::vector<Submenu>& menus,
                                  std::function<void(const std::string& id)> on_choice) {
  menu_choice_ = std::move(on_choice);
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& sub : menus) {
    GtkWidget* top = gtk_menu_item_new_with_label(sub.title.c_str());
    GtkWidget* menu = gtk_menu_new();
    // Accelerators in this menu fire through the window's group while the window has focus.
    gtk_menu_set_accel_group(GTK_MENU(menu), accel_);
    for (const auto& it : sub.items) {
      GtkWidget* w;
      if (it.standard == StandardItem::Separator) {
        w = gtk_separator_menu_item_new();
      } else if (it.standard != StandardItem::None) {
        // Editing items show their keys but leave the keys to the page's editors.
        const StandardSpec desc = standard_spec(it.standard);
        w = gtk_menu_item_new_with_mnemonic(desc.label);
        // Setting only the label shows the shortcut without binding it, so the key press reaches
        // the web view's editors.
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(w))), desc.key, desc.mods);
        // The command points to static strings, so nothing needs to be freed.
        g_object_set_data(G_OBJECT(w), "tolvek-editing-command", const_cast<char*>(desc.command));
        g_signal_connect(w, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer p) {
                           auto* self = static_cast<MainWindow*>(p);
                           const char* cmd =
                               static_cast<const char*>(g_object_get_data(G_OBJECT(item), "tolvek-editing-command"));
                           webkit_web_view_execute_editing_command(self->view_, cmd);
                         }),
                         this);
      } else {
        w = gtk_menu_item_new_with_label(it.text.c_str());
        // The item keeps only this raw pointer; menu_ids_ owns the string, and the destructor
        // deletes it.
        auto* id = new std::string(it.id);
        menu_ids_.push_back(id);
        g_object_set_data(G_OBJECT(w), "tolvek-menu-id", id);
        const Accel a = parse_accelerator(it.accelerator);
        // The accelerator is added only when parsing gave a key, and GTK_ACCEL_VISIBLE shows it in
        // the item.
        if (a.key) gtk_widget_add_accelerator(w, "activate", accel_, a.key, a.mods, GTK_ACCEL_VISIBLE);
        g_signal_connect(w, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer p) {
                           auto* self = static_cast<MainWindow*>(p);
                           auto* id = static_cast<std::string*>(g_object_get_data(G_OBJECT(item), "tolvek-menu-id"));
                           // Choices are dropped when no callback was given.
                           if (self->menu_choice_ && id) self->menu_choice_(*id);
                         }),
                         this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  // Packed at the start, the bar sits above the view packed at the end.
  gtk_box_pack_start(GTK_BOX(box_), bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
}

}  // namespace tolvek::platform::linux_shell
