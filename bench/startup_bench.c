// Start-up probe for bench/startup_bench.mjs: starts a program and watches its window
// on the X display until the page's text is on screen.
//   startup_bench_probe PROGRAM [ARGS...]
// Prints "pid N" once started, then "paint MS" (milliseconds from exec to the first
// frame showing page text), or "timeout". Page text = dark pixels right next to the
// page's own background colour (247,248,250), or light pixels next to the dark one
// (43,45,48): the toolbars of either browser use other colours.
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

// Counts text pixels of the page in the top rows of the image (32 bits per pixel).
static long page_text_pixels(XImage* img) {
  const unsigned int light_bg = (247u << 16) | (248u << 8) | 250u;
  const unsigned int dark_bg = (43u << 16) | (45u << 8) | 48u;
  const int rows = img->height < 500 ? img->height : 500;
  long count = 0;
  for (int y = 0; y < rows; y++) {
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

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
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
    execvp(argv[1], argv + 1);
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
          const long text = page_text_pixels(img);
          XDestroyImage(img);
          if (text > 40) {
            printf("paint %.1f\n", now_ms() - t0);
            fflush(stdout);
            XCloseDisplay(d);
            return 0;
          }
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
