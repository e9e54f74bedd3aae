// Downloads one file through the download store (the fetcher's I/O thread,
// the file written and flushed to disk, verified, recorded) several times
// and reports the throughput, and how late a 5 ms timer on the UI loop ran
// meanwhile. Used by run.sh, which sets curl beside it.
//
//   download_bench URL FOLDER RUNS

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/downloads/DownloadStore.h"
#include "frontend/runtime/Loop.h"

namespace {

using namespace kestrova;
using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: download_bench URL FOLDER RUNS\n");
    return 2;
  }
  const std::string url = argv[1];
  const std::filesystem::path folder = argv[2];
  const int runs = std::atoi(argv[3]);
  Loop loop;
  // The same timer for two seconds without a download: what the machine
  // itself adds.
  std::vector<double> idle;
  {
    bool measuring = true;
    Clock::time_point due = Clock::now() + std::chrono::milliseconds(5);
    std::function<void()> tick = [&] {
      idle.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due).count());
      due = Clock::now() + std::chrono::milliseconds(5);
      if (measuring) loop.setTimeout(std::chrono::milliseconds(5), tick);
    };
    loop.setTimeout(std::chrono::milliseconds(5), tick);
    loop.runUntil([] { return false; }, std::chrono::milliseconds(2000));
    measuring = false;
    loop.runUntil([] { return false; }, std::chrono::milliseconds(20));
  }
  std::printf("idle timer lateness over %zu ticks: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
              idle.size(), percentile(idle, 0.5), percentile(idle, 0.99), percentile(idle, 1.0));
  std::vector<double> lateness;  // ms, every run together
  for (int run = 0; run < runs; ++run) {
    std::filesystem::remove_all(folder);
    downloads::DownloadStore store(folder);
    store.open("bench");
    const downloads::DownloadItem item{.courseId = "bench",
                                       .courseTitle = "Bench",
                                       .chapterId = "file",
                                       .lessonId = std::nullopt,
                                       .title = "File",
                                       .source = url,
                                       .free = true,
                                       .accessEnds = std::nullopt};
    const auto key = downloads::itemKey(item);
    // The UI loop's own work during the download: a 5 ms timer, as an
    // animation or a redraw would be.
    bool measuring = true;
    Clock::time_point due = Clock::now() + std::chrono::milliseconds(5);
    std::function<void()> tick = [&] {
      lateness.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due).count());
      due = Clock::now() + std::chrono::milliseconds(5);
      if (measuring) loop.setTimeout(std::chrono::milliseconds(5), tick);
    };
    loop.setTimeout(std::chrono::milliseconds(5), tick);
    const auto start = Clock::now();
    store.start(item);
    const bool finished = loop.runUntil(
        [&] {
          const auto& all = store.downloads.peek();
          const auto it = all.find(key);
          return it != all.end() && it->second.state != downloads::DownloadState::Queued &&
                 it->second.state != downloads::DownloadState::Downloading;
        },
        std::chrono::milliseconds(300000));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    measuring = false;
    const auto& d = store.downloads.peek().at(key);
    if (!finished || d.state != downloads::DownloadState::Complete) {
      std::fprintf(stderr, "download did not complete: %s\n", d.message.c_str());
      return 1;
    }
    std::printf("store run %d: %llu bytes in %.3f s = %.1f MB/s\n", run + 1,
                static_cast<unsigned long long>(d.size), seconds,
                static_cast<double>(d.size) / seconds / 1e6);
    loop.runUntil([] { return false; }, std::chrono::milliseconds(20));
  }
  std::printf("ui timer lateness over %zu ticks: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
              lateness.size(), percentile(lateness, 0.5), percentile(lateness, 0.99),
              percentile(lateness, 1.0));
  std::filesystem::remove_all(folder);
  return 0;
}
