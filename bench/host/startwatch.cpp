// Measures a program's start: runs it, polls the X server until a window
// titled "Kestrova Desktop" shows the spinner's blue ring, then reports the
// time since exec and the memory of the whole process tree at that moment
// (sum of PSS over the program and every descendant, such as WebKit's web
// and network processes). Then ends the tree.
//
//   startwatch <program> [args...]
//   prints: paint_ms=<ms> pss_mib=<MiB> processes=<n>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* title = "Kestrova Desktop";
constexpr int ringPixels = 150;  // a painted 48 px ring has ~350

int ignoreXErrors(Display*, XErrorEvent*) {
  return 0;
}

std::optional<Window> shownWindow(Display* display, Window parent, int depth) {
  Window root, up, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes;
    if (XFetchName(display, children[i], &name) && name && std::strcmp(name, title) == 0 &&
        XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable) {
      found = children[i];
    }
    if (name) XFree(name);
    if (!found && depth > 0) found = shownWindow(display, children[i], depth - 1);
  }
  if (children) XFree(children);
  return found;
}

int channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!(mask & 1)) mask >>= 1, ++shift;
  return static_cast<int>((pixel >> shift) & mask);
}

// Pixels of the spinner's blue (#2563eb), give or take anti-aliasing.
int bluePixels(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 0;
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return 0;
  int count = 0;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const int r = channel(p, image->red_mask), g = channel(p, image->green_mask),
                b = channel(p, image->blue_mask);
      if (std::abs(r - 0x25) < 24 && std::abs(g - 0x63) < 24 && std::abs(b - 0xeb) < 24) ++count;
    }
  }
  XDestroyImage(image);
  return count;
}

std::vector<pid_t> tree(pid_t top) {
  std::vector<pid_t> all{top};
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      const auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state;
      pid_t parent = 0;
      rest >> state >> parent;
      if (parent == all[i]) all.push_back(std::stoi(name));
    }
  }
  return all;
}

long pssKiB(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (rollup >> key) {
    if (key == "Pss:" && rollup >> value) return value;
    rollup.ignore(1 << 20, '\n');
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: startwatch <program> [args...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "startwatch: no X display\n");
    return 1;
  }
  XSetErrorHandler(ignoreXErrors);

  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }

  std::optional<double> paintMs;
  while (Clock::now() - start < std::chrono::seconds(60)) {
    if (waitpid(child, nullptr, WNOHANG) == child) break;
    if (auto window = shownWindow(display, DefaultRootWindow(display), 2)) {
      if (bluePixels(display, *window) > ringPixels) {
        paintMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }

  const auto processes = tree(child);
  long pss = 0;
  for (pid_t pid : processes) pss += pssKiB(pid);
  for (pid_t pid : processes) kill(pid, SIGTERM);
  waitpid(child, nullptr, 0);
  // WebKit's helpers linger briefly; the next start must not meet them.
  for (int i = 0; i < 50; ++i) {
    bool alive = false;
    for (std::size_t k = 1; k < processes.size(); ++k) alive |= kill(processes[k], 0) == 0;
    if (!alive) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  XCloseDisplay(display);

  if (!paintMs) {
    std::fprintf(stderr, "startwatch: the spinner was never painted\n");
    return 1;
  }
  std::printf("paint_ms=%.0f pss_mib=%.1f processes=%zu\n", *paintMs, pss / 1024.0,
              processes.size());
  return 0;
}
