#pragma once
// Permissions policies from the lists ($permissions), as far as this engine
// can apply them: a policy header cannot be added to a response here, so
// only the features the program itself grants or refuses (its permission
// requests) can be denied, and only to everyone ("feature=()").
#include <span>
#include <string_view>

namespace tovra::blocker {

// "geolocation", "camera", ...: the features that permission requests ask for.
std::span<const std::string_view> enforced_permission_features();

// Whether `policy` ("geolocation=()|camera=(self)", directives separated by
// '|', ',' or ';') denies `feature` to every origin.
bool policy_denies(std::string_view policy, std::string_view feature);

// Whether `policy` denies at least one of the enforced features.
bool denies_any_enforced_feature(std::string_view policy);

// Whether a content-security policy ("script-src 'none'; report-uri /r")
// does anything as a policy element, which takes no sandbox, frame-ancestors
// or reporting directives.
bool csp_works_as_element(std::string_view policy);

}  // namespace tovra::blocker
