#include "blocker/engine/url_skip.h"

#include <re2/re2.h>

#include "core/crypto.h"
#include "core/internal_urls.h"
#include "core/split.h"

namespace tovra::blocker {
namespace {

std::optional<std::string> query_value(std::string_view url, std::string_view name) {
  const std::size_t q = url.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = url.substr(q + 1);
  query = query.substr(0, query.find('#'));
  std::optional<std::string> found;
  for_each_part(query, '&', [&](std::string_view p) {
    if (found) return;
    const std::size_t eq = p.find('=');
    if (p.substr(0, eq) != name || eq == std::string_view::npos) return;
    found = percent_decode(p.substr(eq + 1), true);
  });
  return found;
}

std::optional<std::string> base64(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (s.size() % 4 != 0) s += '=';
  return crypto::from_base64(s);
}

std::optional<std::string> first_group(std::string_view text, std::string_view pattern) {
  RE2::Options o;
  o.set_log_errors(false);
  o.set_max_mem(1 << 20);
  RE2 re(re2::StringPiece(pattern.data(), pattern.size()), o);
  if (!re.ok() || re.NumberOfCapturingGroups() < 1) return std::nullopt;
  re2::StringPiece group;
  if (!RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re, &group)) return std::nullopt;
  return std::string(group.data(), group.size());
}

}  // namespace

std::optional<std::string> follow_skip_steps(std::string_view url, std::string_view steps) {
  std::optional<std::string> cur{std::string(url)};
  bool ok = true;
  for_each_part(steps, ' ', [&](std::string_view step) {
    if (!ok || step.empty()) return;
    if (step[0] == '?') cur = query_value(*cur, step.substr(1));
    else if (step == "-base64") cur = base64(*cur);
    else if (step == "-uricomponent") cur = percent_decode(*cur, false);
    else if (step == "+https") {
      if (cur->find("://") == std::string::npos) *cur = "https://" + *cur;
    } else if (step.size() > 2 && step.front() == '/' && step.back() == '/') {
      cur = first_group(*cur, step.substr(1, step.size() - 2));
    } else if (step != "-blocked") {
      cur.reset();
    }
    ok = cur.has_value();
  });
  if (!ok || !cur) return std::nullopt;
  if (cur->rfind("https://", 0) != 0 && cur->rfind("http://", 0) != 0) return std::nullopt;
  if (cur->find_first_of(" \r\n\t") != std::string::npos) return std::nullopt;
  return cur;
}

}  // namespace tovra::blocker
