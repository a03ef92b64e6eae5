// Starts a program and prints how long it took until its window titled
// "VOKRA, oct. 2012..." was mapped on the X server, then the program's
// process id. The program is left running.
//
//   vokra_time_to_shown <program>   ->   "<milliseconds> <pid>"
#include <X11/Xlib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

bool IsOurWindow(Display* display, Window window) {
  char* name = nullptr;
  bool ours = XFetchName(display, window, &name) && name != nullptr &&
              std::strncmp(name, "VOKRA, oct. 2012", 16) == 0;
  if (name) XFree(name);
  return ours;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <program>\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  // The program's output goes elsewhere: a caller reading ours until its end
  // must not wait for the program too.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  int spawned = posix_spawn(&pid, argv[1], &actions, nullptr, argv + 1, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[1]);
    return 1;
  }
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && IsOurWindow(display, event.xmap.window)) break;
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
  std::printf("%.0f %d\n", ms, static_cast<int>(pid));
  XCloseDisplay(display);
  return 0;
}
