#include "blocker/engine/document_policy.h"

#include <algorithm>

namespace tovra::blocker {
namespace {

constexpr std::string_view kEnforced[] = {
    "geolocation", "camera", "microphone", "display-capture", "clipboard-read",
    "accelerometer", "gyroscope", "magnetometer", "ambient-light-sensor"};

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\\";
  const std::size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

template <typename F>
void each_directive(std::string_view policy, F&& f) {
  std::size_t b = 0;
  while (b <= policy.size()) {
    std::size_t e = policy.find_first_of("|,;", b);
    if (e == std::string_view::npos) e = policy.size();
    const std::string_view d = trim(policy.substr(b, e - b));
    if (const std::size_t eq = d.find('='); eq != std::string_view::npos) f(trim(d.substr(0, eq)), trim(d.substr(eq + 1)));
    b = e + 1;
  }
}

}  // namespace

std::span<const std::string_view> enforced_permission_features() { return kEnforced; }

bool policy_denies(std::string_view policy, std::string_view feature) {
  bool denied = false;
  each_directive(policy, [&](std::string_view name, std::string_view allow) {
    if (name == feature && allow == "()") denied = true;
  });
  return denied;
}

bool denies_any_enforced_feature(std::string_view policy) {
  return std::any_of(std::begin(kEnforced), std::end(kEnforced),
                     [&](std::string_view f) { return policy_denies(policy, f); });
}

bool csp_works_as_element(std::string_view policy) {
  static constexpr std::string_view kHeaderOnly[] = {"sandbox", "frame-ancestors", "report-uri", "report-to"};
  bool works = false;
  std::size_t b = 0;
  while (b < policy.size()) {
    std::size_t e = policy.find(';', b);
    if (e == std::string_view::npos) e = policy.size();
    std::string_view d = trim(policy.substr(b, e - b));
    d = d.substr(0, d.find(' '));
    if (!d.empty() && std::find(std::begin(kHeaderOnly), std::end(kHeaderOnly), d) == std::end(kHeaderOnly)) {
      works = true;
    }
    b = e + 1;
  }
  return works;
}

}  // namespace tovra::blocker
