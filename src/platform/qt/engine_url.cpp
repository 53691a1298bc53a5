#include "platform/qt/engine_url.h"

namespace tovra::qt {
namespace {

// True when `url` begins with `origin` and the host ends right after it.
bool has_origin(std::string_view url, std::string_view origin) {
  if (url.size() < origin.size()) return false;
  for (std::size_t i = 0; i < origin.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != origin[i]) return false;
  }
  if (url.size() == origin.size()) return true;
  char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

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

}  // namespace tovra::qt
