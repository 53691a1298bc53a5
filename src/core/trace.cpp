#include "core/trace.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "core/files.h"
#include "core/private_files.h"

namespace tovra {
namespace {

std::mutex g_mu;
std::optional<std::chrono::steady_clock::time_point> g_origin;
std::string g_path_override;

}  // namespace

void set_trace_path_for_testing(const char* path) {
  std::lock_guard lock(g_mu);
  g_path_override = path ? path : "";
  g_origin.reset();
}

void trace(std::string_view message) {
  if (std::getenv("TOVRA_TRACE") == nullptr) return;
  auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(g_mu);
  if (!g_origin) g_origin = now;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - *g_origin).count();
  std::string path =
      g_path_override.empty() ? files::join(files::temp_dir(), "tovra-trace.txt") : g_path_override;
  std::string line = std::to_string(ms) + " ms ";
  line.append(message);
  line += '\n';
  // The trace lives in the shared temporary folder: never through a name
  // another user planted there. A trace that cannot be written has nowhere
  // to report it.
  files::append_private(path, line).ignore_error();
}

}  // namespace tovra
