#pragma once
// The address a forwarding page carries, read out of the page's own address
// by a skip rule's steps ($urlskip), separated by spaces:
//   ?name          the value of the query parameter `name` (decoded)
//   -base64        decode Base64 (standard or URL-safe alphabet)
//   -uricomponent  decode %XX escapes
//   +https         put "https://" before an address without a scheme
//   /regex/        the first group the expression captures
//   -blocked       a marker the lists add; nothing to do here
// Nothing when a step fails, a step is unknown, or the result is not an
// http(s) address.
#include <optional>
#include <string>
#include <string_view>

namespace tovra::blocker {

std::optional<std::string> follow_skip_steps(std::string_view url, std::string_view steps);

}  // namespace tovra::blocker
