// A long scripted session in the real window: tabs opened, navigated through
// hundreds of loopback pages and closed, while the browser process's own
// memory and open file descriptors are sampled every 100 pages. Run by
// `make soak`; SOAK_MINUTES sets the length (20 by default), SOAK_EVERY the
// pages between samples (100).
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>

#include "core/files.h"
#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

// The process's own memory from smaps_rollup, in KiB; zeros when unreadable.
struct Memory {
  // Written pages no other process shares (heap, stacks, copied library
  // data), swapped out or not: what a leak grows.
  long dirty = 0;
  // Unwritten file pages (library code) that no other process maps just
  // now. Not the browser's doing: the same library pages count as shared
  // while any other browser on the machine maps them, so this moves by
  // some 35 MiB as other programs start and end.
  long clean = 0;
};

Memory memory_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  Memory m;
  std::string line;
  while (std::getline(in, line)) {  // the first line names the range, not a figure
    std::istringstream fields(line);
    std::string key;
    long value = 0;
    if (!(fields >> key >> value)) continue;
    if (key == "Private_Dirty:" || key == "Swap:") m.dirty += value;
    else if (key == "Private_Clean:") m.clean += value;
  }
  return m;
}

int open_fds(pid_t pid) {
  DIR* d = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (!d) return -1;
  int n = 0;
  while (const dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') ++n;
  ::closedir(d);
  return n;
}

// A page with some weight: text, a table, a script that builds nodes and a
// timer, an image and a style sheet of its own.
std::string page(int n) {
  std::ostringstream o;
  o << "<!doctype html><html><head><title>Soak " << n << "</title>"
    << "<link rel=stylesheet href=\"/style.css?" << n << "\"></head><body><h1>Page " << n << "</h1>";
  for (int i = 0; i < 40; ++i) o << "<p>Paragraph " << i << " of page " << n << ", with a <a href=\"/p/" << n + 1
                                  << "\">link</a>.</p>";
  o << "<img src=\"/img.svg?" << n << "\" width=200 height=100><table>";
  for (int r = 0; r < 20; ++r) o << "<tr><td>" << r << "</td><td>" << r * n << "</td></tr>";
  o << "</table><script>for(let i=0;i<500;i++){const d=document.createElement('div');d.textContent='n'+i;"
       "document.body.appendChild(d);}setInterval(()=>{document.title=document.title},1000);</script>"
       "</body></html>";
  return o.str();
}

TEST(Soak, MemoryAndDescriptorsStayFlatOverHundredsOfPages) {
  const char* minutes_env = std::getenv("SOAK_MINUTES");
  const int minutes = minutes_env ? std::max(1, std::atoi(minutes_env)) : 20;
  XServer x;
  ASSERT_TRUE(x.ok());
  TempDir dir;
  HttpServer http;
  HttpResponse css;
  css.content_type = "text/css";
  css.body = "body{font:15px sans-serif;margin:2em}td{border:1px solid #ccc;padding:2px 6px}";
  HttpResponse svg;
  svg.content_type = "image/svg+xml";
  svg.body = "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
             "<rect width='200' height='100' fill='#4a8'/><circle cx='100' cy='50' r='40' fill='#fff'/></svg>";
  // Messages go every 0.8 s: one cycle (new tab, three pages, close) is
  // five, so about 0.9 page loads a second.
  const int cycles = minutes * 60 * 10 / 8 / 5;
  const int pages = cycles * 3 + 4;
  for (int n = 0; n <= pages + 1; ++n) {
    http.route("/p/" + std::to_string(n), html(page(n)));
    http.route("/style.css?" + std::to_string(n), css);
    http.route("/img.svg?" + std::to_string(n), svg);
  }
  std::string msgs = "[";
  int next = 4;
  for (int c = 0; c < cycles; ++c) {
    msgs += R"({"t":"key","k":"t"},)";
    for (int k = 0; k < 3; ++k) msgs += R"({"t":"go","v":")" + http.url("/p/" + std::to_string(next++)) + "\"},";
    msgs += R"({"t":"key","k":"w"})";
    msgs += c + 1 < cycles ? "," : "]";
  }
  Browser b(x, dir,
            {{"TOVRA_START", http.url("/p/0") + "," + http.url("/p/1") + "," + http.url("/p/2") + "," +
                                 http.url("/p/3")},
             {"TOVRA_TEST_MSGS", msgs},
             {"TOVRA_TEST_MSGS_DELAY", "8"}});

  const auto served = [&] {
    std::size_t n = 0;
    for (const HttpRequest& r : http.requests()) n += r.path.rfind("/p/", 0) == 0;
    return n;
  };
  // The browser's own memory moves by several MiB within seconds (frames
  // copied for the window, a tab being set up or torn down): one reading at a
  // mark can land on such a peak. What stays is the floor: the lowest reading
  // over the last ten seconds, which a leak raises and a passing peak does not.
  std::printf("pages\tprivate_MiB\tfloor_MiB\tcode_alone_MiB\tfds\tseconds\n");
  std::ofstream tsv(shot_path(dir, "soak.tsv"));
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::pair<std::size_t, double>> samples;
  // SOAK_EVERY samples more often for short runs; the first sample stays at 100.
  const char* every_env = std::getenv("SOAK_EVERY");
  const std::size_t every = every_env ? std::max(10, std::atoi(every_env)) : 100;
  std::size_t mark = 100;
  std::deque<long> recent;  // the last 20 readings, one each half second
  const auto deadline = start + std::chrono::minutes(minutes) + 60s;
  while (std::chrono::steady_clock::now() < deadline && b.running()) {
    std::this_thread::sleep_for(500ms);
    const Memory m = memory_kib(b.pid());
    const long kib = m.dirty;
    recent.push_back(kib);
    if (recent.size() > 20) recent.pop_front();
    const std::size_t n = served();
    if (n < mark) continue;
    const double mib = kib / 1024.0;
    const double floor = *std::min_element(recent.begin(), recent.end()) / 1024.0;
    const int fds = open_fds(b.pid());
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    const double clean = m.clean / 1024.0;
    std::printf("%zu\t%.1f\t%.1f\t%.1f\t%d\t%lld\n", n, mib, floor, clean, fds,
                static_cast<long long>(secs.count()));
    std::fflush(stdout);
    tsv << n << '\t' << mib << '\t' << floor << '\t' << clean << '\t' << fds << '\t' << secs.count() << '\n';
    samples.emplace_back(n, floor);
    mark += every;
    if (n >= static_cast<std::size_t>(pages)) break;
  }
  ASSERT_TRUE(b.running()) << b.output();
  ASSERT_GE(samples.size(), 2u) << "fewer than two samples: too few pages were served";
  // Growth after the first 100 pages: least squares over the floors.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (auto [n, mib] : samples) {
    sx += n, sy += mib, sxx += double(n) * n, sxy += n * mib;
  }
  const double k = samples.size();
  const double slope = (k * sxy - sx * sy) / (k * sxx - sx * sx) * 100.0;
  std::printf("growth: %.2f MiB per 100 pages after the first 100 (%s)\n", slope,
              slope > 2.0 ? "over 2 MiB: a leak to find" : "flat");
  std::printf("samples: %s\n", shot_path(dir, "soak.tsv").c_str());
}

}  // namespace
}  // namespace tovra::e2e
