#include "platform/qt/engine_url.h"

#include "core/url.h"

namespace tovra::qt {
namespace {

std::string swap_origin(std::string_view url, std::string_view from, std::string_view to) {
  std::string out(to);
  std::string_view rest = url.substr(from.size());
  if (rest.empty() || rest.front() != '/') out += '/';
  out += rest;
  return out;
}

}  // namespace

std::string to_engine_url(std::string_view program_url) {
  if (!has_origin(program_url, kProgramOrigin)) return std::string(program_url);
  return swap_origin(program_url, kProgramOrigin, kEngineOrigin);
}

std::string to_program_url(std::string_view engine_url) {
  if (!has_origin(engine_url, kEngineOrigin)) return std::string(engine_url);
  return swap_origin(engine_url, kEngineOrigin, kProgramOrigin);
}

bool is_engine_internal(std::string_view engine_url) { return has_origin(engine_url, kEngineOrigin); }

bool is_engine_origin(std::string_view origin) { return origin == kEngineOrigin; }

bool is_local_document(std::string_view url) {
  auto starts = [&](std::string_view prefix) {
    if (!starts_with_lower(url, prefix)) return false;
    url.remove_prefix(prefix.size());
    return true;
  };
  // An inner address may itself be wrapped once more ("blob:filesystem:file:").
  for (int depth = 0; depth < 3; ++depth) {
    if (starts("file:")) return true;
    if (!starts("blob:") && !starts("filesystem:")) return false;
  }
  return false;
}

}  // namespace tovra::qt
