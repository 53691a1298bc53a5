#pragma once
// One filter line at a time, in the Adblock Plus / EasyList syntax with the
// uBlock Origin extensions. The parser reuses its output objects so a whole
// list parses without an allocation per line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::blocker {

enum class LineKind {
  kIgnored,      // empty, comment, header, preprocessor
  kNetwork,      // a request rule we apply
  kCosmetic,     // an element-hiding rule (or its exception)
  kScriptlet,    // ##+js(...) (or its exception)
  kProcedural,   // a cosmetic rule that is not plain CSS: procedural, an action, or broken
  kParam,        // a rule that takes parameters off an address ($removeparam)
  kRedirect,     // a stand-in for what other rules block ($redirect-rule), or its exception
  kPopup,        // a rule for new windows only ($popup), or its exception
  kUrlskip,      // a page address to go past to the one it carries ($urlskip), or its exception
  kPolicy,       // a policy for the documents it matches ($csp, $permissions), or its exception
  kSkipped,      // understood but never applied here (procedural, response bodies, ...)
  kUnsupported,  // an option or syntax this engine does not know
  kBroken,       // malformed: a known option with a bad value, an unclosed +js(
};

struct NetworkRule {
  std::string_view line;
  bool exception = false;
  bool badfilter = false;
  std::uint32_t types = 0;
  std::uint16_t flags = 0;  // FilterFlag bits
  std::uint8_t kind = 0;    // PatternKind
  std::uint8_t anchors = 0;
  std::string pattern;  // lower-cased unless match-case; the host for kPatHost
  std::vector<std::string_view> from_inc, from_exc, to_inc, to_exc, deny;
  // For kParam: the option's value ("" takes every parameter).
  bool param = false;
  std::string_view param_value;
  // A stand-in resource for the request once it is blocked: with
  // redirect_only, the rule blocks nothing itself ($redirect-rule, and
  // exceptions, whose empty name covers every stand-in).
  bool redirect = false;
  bool redirect_only = false;
  std::string_view redirect_name;
  int redirect_priority = 0;
  // A rule for new windows ($popup): with popup_only, for nothing else.
  bool popup = false;
  bool popup_only = false;
  // A page address that only forwards to another ($urlskip): the steps that
  // read the other out of it ("?url -base64"); empty: an exception for all.
  bool urlskip = false;
  std::string_view urlskip_steps;
  // The methods the rule is for ($method), as method_bit()s; 0: any.
  std::uint16_t methods = 0;
  // A policy for the documents the rule matches: kPolicyCsp or
  // kPolicyPermissions and its text; empty: an exception for all of that kind.
  std::uint8_t policy_kind = 0;
  std::string_view policy;
  // The option that made the line unusable ("header=..."), and whether its
  // name is one we do not know (else its value was bad): for the counts.
  std::string_view failed_option;
  bool unknown_option = false;
  // The line with its options spelled one way (aliases resolved, sorted), so
  // a badfilter line (whose key leaves out "badfilter") cancels the rule however either spelled its options;
  // empty when the line has no options (the line is its own key).
  std::string key;
  struct KeyOption {
    bool neg;
    std::string_view name, value;
    auto operator<=>(const KeyOption&) const = default;
  };
  std::vector<KeyOption> key_options;  // scratch, reused between lines
};

enum PolicyKind : std::uint8_t { kPolicyNone = 0, kPolicyCsp = 1, kPolicyPermissions = 2 };

struct CosmeticRule {
  bool exception = false;
  std::string_view domains;  // "a.com,~b.a.com,c.*"; empty for generic rules
  std::string_view body;     // the selector, or the text inside +js(...)
  // "host>>##+js(...)": the scriptlet is for the frames of the sites marked
  // ">>" in `domains` (not for their pages), and for the pages of the others.
  bool frames_of = false;
};

// REQUIRES: `line` has no line terminator.
LineKind parse_line(std::string_view line, NetworkRule& net, CosmeticRule& cos);

// Checks a CSS selector conservatively: it must be one that a browser's
// style sheet accepts, because every selector of a page shares one rule and
// one bad selector would void them all.
bool is_plain_css_selector(std::string_view selector);

// uBlock's "!#if" blocks, evaluated as a Chromium-based desktop browser.
class Preprocessor {
 public:
  // True when the line is to be parsed; directive lines are consumed (false).
  bool accept(std::string_view line);

 private:
  struct Frame {
    bool outer;  // whether the enclosing block is active
    bool condition;
    bool in_else;
  };
  bool active() const;
  std::vector<Frame> stack_;
};

// Evaluates one "!#if" expression ("env_chromium && !cap_html_filtering").
bool evaluate_condition(std::string_view expr);

}  // namespace tovra::blocker
