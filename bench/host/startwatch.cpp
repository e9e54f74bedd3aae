// Measures a program's start: runs it, watches the X window titled
// "Kestrova Desktop", and reports the time since exec at which the wanted
// picture showed, the memory of the whole process tree (sum of PSS over the
// program and every descendant, such as WebKit's web and network processes)
// and the processor time the tree had used (user and system: unlike the
// time, it hardly grows with the load other programs put on the machine).
// Then ends the tree.
//
//   startwatch settled [--quiet MS] [--save FILE] <program> [args...]
//     the window's last picture: the image is read every few milliseconds
//     until it has stayed the same for the quiet time (default 3000 ms); the
//     paint time is the first read from which on every image equals that
//     final one, so text, fonts and pictures that arrive late all count;
//     memory and processor time are read at the end of the quiet time
//   startwatch spinner [--save FILE] <program> [args...]
//     the start-up spinner: the first read that shows its blue ring, and the
//     memory and processor time right then
//
//   --save FILE      writes the picture that was timed, as a PPM
//   --frames FOLDER  (settled) writes every different picture as it shows,
//                    named by its time in ms: for finding out what a start
//                    spends its time on, not for timing (writing takes time)
//
//   prints: paint_ms=<ms> pss_mib=<MiB> cpu_ms=<ms> processes=<n> pictures=<ms>,<ms>...
//   (pictures: when each different picture showed, the last one timed)

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* title = "Kestrova Desktop";
constexpr int ringPixels = 150;  // a painted 48 px ring has ~350
constexpr auto pollEvery = std::chrono::milliseconds(4);
constexpr auto giveUpAfter = std::chrono::seconds(60);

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

struct ImageFree {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using Image = std::unique_ptr<XImage, ImageFree>;

// The shown window's whole picture, or nothing before it is mapped.
Image windowImage(Display* display) {
  auto window = shownWindow(display, DefaultRootWindow(display), 2);
  XWindowAttributes attributes;
  if (!window || !XGetWindowAttributes(display, *window, &attributes)) return nullptr;
  return Image(
      XGetImage(display, *window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap));
}

int channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!(mask & 1)) mask >>= 1, ++shift;
  return static_cast<int>((pixel >> shift) & mask);
}

// Pixels of the spinner's blue (#2563eb), give or take anti-aliasing.
int bluePixels(const XImage& image) {
  int count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const unsigned long p = XGetPixel(const_cast<XImage*>(&image), x, y);
      const int r = channel(p, image.red_mask), g = channel(p, image.green_mask),
                b = channel(p, image.blue_mask);
      if (std::abs(r - 0x25) < 24 && std::abs(g - 0x63) < 24 && std::abs(b - 0xeb) < 24) ++count;
    }
  }
  return count;
}

// Equal pictures give equal values; the size takes part, so a resized blank
// window is a change too.
std::size_t fingerprint(const XImage& image) {
  const std::string_view pixels(image.data,
                                static_cast<std::size_t>(image.bytes_per_line) * image.height);
  return std::hash<std::string_view>{}(pixels) ^
         (static_cast<std::size_t>(image.width) << 32 | static_cast<std::size_t>(image.height));
}

// The program and every descendant, from one pass over /proc.
std::vector<pid_t> tree(pid_t top) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // (process, its parent)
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
    parents.emplace_back(std::stoi(name), parent);
  }
  std::vector<pid_t> all{top};
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (const auto& [pid, parent] : parents) {
      if (parent == all[i]) all.push_back(pid);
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

// Processor time a process has used so far, user and system, in ms.
double cpuMs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string skipped;
  for (int field = 3; field < 14; ++field) rest >> skipped;
  long user = 0, system = 0;
  rest >> user >> system;
  return (user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Usage {
  double pssMib = 0;
  double cpuMs = 0;
  std::size_t processes = 0;
};

Usage usageOf(pid_t top) {
  const auto processes = tree(top);
  Usage usage{.processes = processes.size()};
  for (pid_t pid : processes) {
    usage.pssMib += pssKiB(pid) / 1024.0;
    usage.cpuMs += cpuMs(pid);
  }
  return usage;
}

struct Paint {
  double ms = 0;
  Usage usage;
  std::vector<double> pictures;
  Image picture;
};

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool exited(pid_t child) {
  return waitpid(child, nullptr, WNOHANG) == child;
}

// The picture as a binary PPM, for a person to look at or for two to be
// compared byte by byte.
bool savePicture(const XImage& image, const char* file) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << image.width << ' ' << image.height << "\n255\n";
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const unsigned long p = XGetPixel(const_cast<XImage*>(&image), x, y);
      const char rgb[] = {static_cast<char>(channel(p, image.red_mask)),
                          static_cast<char>(channel(p, image.green_mask)),
                          static_cast<char>(channel(p, image.blue_mask))};
      out.write(rgb, sizeof rgb);
    }
  }
  return static_cast<bool>(out);
}

std::optional<Paint> watchSpinner(Display* display, pid_t child, Clock::time_point start) {
  while (Clock::now() - start < giveUpAfter && !exited(child)) {
    if (auto shown = windowImage(display); shown && bluePixels(*shown) > ringPixels) {
      const double ms = msSince(start);
      return Paint{ms, usageOf(child), {ms}, std::move(shown)};
    }
    std::this_thread::sleep_for(pollEvery);
  }
  return std::nullopt;
}

// Memory and processor time are read once the picture has settled, not as it
// changes: reading the memory takes tens of milliseconds (the web process
// maps much), which would delay seeing the next picture. Against a reading
// taken as the final picture showed, the memory is 0.4 to 1.3 MiB lower on
// both sides and the processor time at most one 10 ms tick higher.
std::optional<Paint> watchSettled(Display* display, pid_t child, Clock::time_point start,
                                  std::chrono::milliseconds quiet, const char* framesTo) {
  std::optional<std::size_t> last;
  Paint paint;
  Clock::time_point changedAt = start;
  while (Clock::now() - start < giveUpAfter && !exited(child)) {
    const auto seenAt = Clock::now();
    if (auto shown = windowImage(display)) {
      const std::size_t now = fingerprint(*shown);
      if (now != last) {
        last = now;
        changedAt = seenAt;
        paint.ms = std::chrono::duration<double, std::milli>(seenAt - start).count();
        if (framesTo) {
          savePicture(*shown, (std::filesystem::path(framesTo) /
                               (std::to_string(std::lround(paint.ms)) + ".ppm"))
                                  .c_str());
        }
        paint.picture = std::move(shown);
        paint.pictures.push_back(paint.ms);
      } else if (Clock::now() - changedAt >= quiet) {
        paint.usage = usageOf(child);
        return paint;
      }
    }
    std::this_thread::sleep_for(pollEvery);
  }
  return std::nullopt;
}

void endTree(pid_t child) {
  const auto processes = tree(child);
  for (pid_t pid : processes) kill(pid, SIGTERM);
  waitpid(child, nullptr, 0);
  // WebKit's helpers linger briefly; the next start must not meet them.
  for (int i = 0; i < 50; ++i) {
    bool alive = false;
    for (std::size_t k = 1; k < processes.size(); ++k) alive |= kill(processes[k], 0) == 0;
    if (!alive) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

int usage() {
  std::fprintf(stderr,
               "usage: startwatch settled|spinner [--quiet MS] [--save FILE] [--frames FOLDER] "
               "<program> [args...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string_view mode = argv[1];
  if (mode != "settled" && mode != "spinner") return usage();
  std::chrono::milliseconds quiet(3000);
  const char* saveTo = nullptr;
  const char* framesTo = nullptr;
  int first = 2;
  for (; first + 1 < argc && argv[first][0] == '-'; first += 2) {
    const std::string_view option = argv[first];
    if (option == "--quiet") {
      quiet = std::chrono::milliseconds(std::atoi(argv[first + 1]));
    } else if (option == "--save") {
      saveTo = argv[first + 1];
    } else if (option == "--frames") {
      framesTo = argv[first + 1];
    } else {
      return usage();
    }
  }
  if (first >= argc) return usage();

  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "startwatch: no X display\n");
    return 1;
  }
  XSetErrorHandler(ignoreXErrors);

  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[first], argv + first);
    _exit(127);
  }
  const auto paint = mode == "spinner" ? watchSpinner(display, child, start)
                                       : watchSettled(display, child, start, quiet, framesTo);
  endTree(child);
  XCloseDisplay(display);

  if (!paint) {
    std::fprintf(stderr, mode == "spinner" ? "startwatch: the spinner was never painted\n"
                                           : "startwatch: the window never settled\n");
    return 1;
  }
  if (saveTo && !savePicture(*paint->picture, saveTo)) {
    std::fprintf(stderr, "startwatch: cannot write %s\n", saveTo);
    return 1;
  }
  std::printf("paint_ms=%.0f pss_mib=%.1f cpu_ms=%.0f processes=%zu pictures=", paint->ms,
              paint->usage.pssMib, paint->usage.cpuMs, paint->usage.processes);
  for (std::size_t i = 0; i < paint->pictures.size(); ++i) {
    std::printf("%s%.0f", i ? "," : "", paint->pictures[i]);
  }
  std::printf("\n");
  return 0;
}
