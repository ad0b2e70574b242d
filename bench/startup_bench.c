// Start-up probe for bench/startup_bench.mjs: starts a program and watches its window
// on the X display until the page's text is on screen.
//   startup_bench_probe [--top N] [--save FILE] PROGRAM [ARGS...]
// Prints "pid N" once started, then "paint MS" (milliseconds from exec to the first
// frame showing page text), "size W H" (the window) and "above K" (text-like pixels in
// the rows above the web view in that frame), or "timeout". Page text = dark pixels
// right next to the page's own background colour (247,248,250), or light pixels next to
// the dark one (43,45,48), counted only from row N down: the rows above are the
// browser's own bars (Tolvek's menu bar is painted in the page's colour, so its labels
// look like page text). --save writes the frame that counted as a binary PPM;
// --check FILE counts the text pixels of such a saved frame below and above row N.
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static Window find_client(Display* d, Atom client_list, Atom wm_pid, pid_t pid) {
  Atom type;
  int format;
  unsigned long n = 0, after;
  unsigned char* data = NULL;
  Window found = 0;
  if (XGetWindowProperty(d, DefaultRootWindow(d), client_list, 0, 4096, False, XA_WINDOW, &type, &format, &n, &after,
                         &data) != Success || !data)
    return 0;
  Window* list = (Window*)data;
  for (unsigned long i = 0; i < n && !found; i++) {
    unsigned char* p = NULL;
    unsigned long pn = 0;
    if (XGetWindowProperty(d, list[i], wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &pn, &after, &p) == Success &&
        p) {
      if (pn == 1 && (pid_t)(*(unsigned long*)p) == pid) found = list[i];
      XFree(p);
    }
  }
  XFree(data);
  return found;
}

static int lum(unsigned int px) {
  return (int)(((px >> 16) & 0xff) * 299 + ((px >> 8) & 0xff) * 587 + (px & 0xff) * 114) / 1000;
}

// Counts text pixels of the page in rows [from, to) of the image (32 bits per pixel).
static long page_text_pixels(XImage* img, int from, int to) {
  const unsigned int light_bg = (247u << 16) | (248u << 8) | 250u;
  const unsigned int dark_bg = (43u << 16) | (45u << 8) | 48u;
  const int rows = img->height < to ? img->height : to;
  long count = 0;
  for (int y = from < 0 ? 0 : from; y < rows; y++) {
    const unsigned int* row = (const unsigned int*)(img->data + (long)y * img->bytes_per_line);
    for (int x = 2; x < img->width - 2; x++) {
      const unsigned int px = row[x] & 0xffffff;
      const unsigned int left = row[x - 2] & 0xffffff, right = row[x + 2] & 0xffffff;
      const int l = lum(px);
      if (((left == light_bg || right == light_bg) && l < 120) || ((left == dark_bg || right == dark_bg) && l > 170))
        count++;
    }
  }
  return count;
}

// A window that goes away or changes between two calls is not fatal.
static int ignore_errors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

static int save_ppm(const char* path, XImage* img) {
  FILE* f = fopen(path, "wb");
  if (!f) return -1;
  fprintf(f, "P6\n%d %d\n255\n", img->width, img->height);
  for (int y = 0; y < img->height; y++) {
    const unsigned int* row = (const unsigned int*)(img->data + (long)y * img->bytes_per_line);
    for (int x = 0; x < img->width; x++) {
      const unsigned char rgb[3] = {(unsigned char)(row[x] >> 16), (unsigned char)(row[x] >> 8), (unsigned char)row[x]};
      fwrite(rgb, 1, 3, f);
    }
  }
  return fclose(f);
}

// --check FILE: counts text pixels of a saved frame below and above row N, without
// starting anything: "below K" and "above K".
static int check_ppm(const char* path, int top) {
  FILE* f = fopen(path, "rb");
  if (!f) return 2;
  int w, h, max;
  if (fscanf(f, "P6 %d %d %d", &w, &h, &max) != 3 || max != 255) return 2;
  fgetc(f);
  XImage img;
  memset(&img, 0, sizeof img);
  img.width = w;
  img.height = h;
  img.bytes_per_line = w * 4;
  img.data = malloc((size_t)w * h * 4);
  unsigned char rgb[3];
  for (long i = 0; i < (long)w * h; i++) {
    if (fread(rgb, 1, 3, f) != 3) return 2;
    ((unsigned int*)img.data)[i] = ((unsigned)rgb[0] << 16) | ((unsigned)rgb[1] << 8) | rgb[2];
  }
  fclose(f);
  printf("below %ld\nabove %ld\n", page_text_pixels(&img, top, top + 500), page_text_pixels(&img, 0, top));
  free(img.data);
  return 0;
}

int main(int argc, char** argv) {
  int top = 0;
  const char* check = NULL;
  const char* save = NULL;
  int first = 1;
  while (first + 1 < argc && argv[first][0] == '-' && argv[first][1] == '-') {
    if (strcmp(argv[first], "--top") == 0) top = atoi(argv[first + 1]);
    else if (strcmp(argv[first], "--save") == 0) save = argv[first + 1];
    else if (strcmp(argv[first], "--check") == 0) check = argv[first + 1];
    else break;
    first += 2;
  }
  if (check) return check_ppm(check, top);
  if (first >= argc) {
    fprintf(stderr, "usage: %s [--top N] [--save FILE] PROGRAM [ARGS...] | [--top N] --check FILE\n", argv[0]);
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  Atom client_list = XInternAtom(d, "_NET_CLIENT_LIST", False);
  Atom wm_pid = XInternAtom(d, "_NET_WM_PID", False);

  const double t0 = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[first], argv + first);
    _exit(127);
  }
  printf("pid %d\n", (int)pid);
  fflush(stdout);

  Window w = 0;
  const double limit = t0 + 60000;
  while (now_ms() < limit) {
    if (!w) w = find_client(d, client_list, wm_pid, pid);
    if (w) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
        XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (img && img->bits_per_pixel != 32) {
          fprintf(stderr, "needs a 32-bit visual\n");
          return 2;
        }
        if (img) {
          // The 500 rows below the browser's bars.
          const long text = page_text_pixels(img, top, top + 500);
          if (text > 40) {
            const double at = now_ms() - t0;
            printf("paint %.1f\nsize %d %d\nabove %ld\n", at, a.width, a.height, page_text_pixels(img, 0, top));
            if (save && save_ppm(save, img) != 0) fprintf(stderr, "cannot write %s\n", save);
            fflush(stdout);
            XDestroyImage(img);
            XCloseDisplay(d);
            return 0;
          }
          XDestroyImage(img);
        }
      }
    }
    usleep(2000);
  }
  printf("timeout\n");
  fflush(stdout);
  XCloseDisplay(d);
  return 1;
}
