// Build tool: scales the application's icon to the sizes of the desktop's icon theme.
// Usage: tolvek_make_icons SOURCE.png OUT_DIR NAME SIZE...
// writes OUT_DIR/<size>x<size>/apps/NAME.png for each size.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  // Needs SOURCE, OUT_DIR, NAME and at least one SIZE; usage and size errors exit with 2, read and
  // write errors with 1.
  if (argc < 5) {
    std::cerr << "usage: tolvek_make_icons SOURCE.png OUT_DIR NAME SIZE...\n";
    return 2;
  }
  GError* err = nullptr;
  GdkPixbuf* source = gdk_pixbuf_new_from_file(argv[1], &err);
  if (!source) {
    std::cerr << argv[1] << ": " << (err ? err->message : "cannot be read") << "\n";
    return 1;
  }
  for (int i = 4; i < argc; ++i) {
    // atoi yields 0 for text without leading digits, so "abc" is rejected below, while "48px" is
    // read as 48.
    const int size = std::atoi(argv[i]);
    if (size <= 0) {
      std::cerr << "not a size: " << argv[i] << "\n";
      return 2;
    }
    // For size 48 this is OUT_DIR/48x48/apps, created along with any missing parents.
    const fs::path dir = fs::path(argv[2]) / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    fs::create_directories(dir);
    // Both sides are set to the same size, so a non-square source is stretched to a square.
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_HYPER);
    const std::string out = (dir / (std::string(argv[3]) + ".png")).string();
    if (!scaled || !gdk_pixbuf_save(scaled, out.c_str(), "png", &err, nullptr)) {
      std::cerr << out << ": " << (err ? err->message : "cannot be written") << "\n";
      return 1;
    }
    g_object_unref(scaled);
  }
  g_object_unref(source);
  return 0;
}
