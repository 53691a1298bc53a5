/*
 * Turns update JSON into a Manifest and answers the questions that decide whether it may be used.
 * Parsing leaves defaults where members are missing or mistyped, so a parsed Manifest has proved
 * nothing yet. verify_manifest rebuilds the signed text from the parsed fields, which covers
 * platform, version, size and sha256 but not notes. The remaining tests judge only form or order,
 * so callers combine them with the signature check.
 */
#include "update/manifest.h"

#include <array>
#include <cctype>

#include "core/crypto.h"
#include "core/json.h"

namespace tovra::update {
namespace {

std::string string_member(const json::Json& obj, const char* key) {
  return json::get_string(obj, key).value_or("");
}

// Zero doubles as the answer for an unusable size, and size_plausible refuses zero.
std::uint64_t size_member(const json::Json& obj) {
  if (!obj.is_object()) return 0;
  auto it = obj.find("size");
  // nlohmann reads every non-negative integer that fits as unsigned; a
  // negative, fractional, huge or quoted size is "any other type".
  if (it == obj.end() || !it->is_number_unsigned()) return 0;
  return it->get<std::uint64_t>();
}

std::optional<json::Json> parse_object_text(std::string_view text) {
  // Duplicate members are refused: the reader must see the facts the signer
  // saw, not whichever copy a JSON library keeps.
  return json::parse_strict(text, /*reject_duplicates=*/true);
}

// One dotted piece as a number; anything unreadable counts as 0.
std::uint64_t piece_value(std::string_view p) {
  // One sign is dropped: "+7" reads as 7, but "++7" as 0, since the second plus is no digit.
  if (!p.empty() && p.front() == '+') p.remove_prefix(1);
  if (p.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : p) {
    // A suffix voids the whole piece: "3-beta" gives 0, not 3.
    if (c < '0' || c > '9') return 0;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned arithmetic would wrap silently. With v at
    // 1844674407370955161, a next digit of 5 still fits and 6 does not.
    if (v > (UINT64_MAX - d) / 10) return 0;  // overflow
    v = v * 10 + d;
  }
  return v;
}

struct Version {
  std::array<std::uint64_t, 3> n{0, 0, 0};
  // Tells "1.4" from "1.4.0", which leave the same three numbers in n.
  bool has_patch = false;
};

Version read_version(std::string_view v) {
  Version out;
  std::size_t piece = 0, start = 0;
  while (piece < 3) {
    const std::size_t dot = v.find('.', start);
    out.n[piece] = piece_value(v.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (piece == 2) out.has_patch = true;
    ++piece;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

}  // namespace

std::optional<Manifest> parse_manifest(std::string_view text) {
  auto j = parse_object_text(text);
  if (!j) return std::nullopt;
  Manifest m;
  m.version = string_member(*j, "version");
  m.size = size_member(*j);
  m.sha256 = string_member(*j, "sha256");
  m.sig = string_member(*j, "sig");
  m.notes = string_member(*j, "notes");
  m.platform = string_member(*j, "platform");
  return m;
}

std::optional<Manifest> parse_pending(std::string_view text) {
  auto m = parse_manifest(text);
  // Notes are unsigned and pending_json writes none, so any found in the record are dropped.
  if (m) m->notes.clear();
  return m;
}

std::string pending_json(const Manifest& m) {
  json::Json j = json::Json::object();
  j["platform"] = m.platform;
  j["sha256"] = m.sha256;
  j["sig"] = m.sig;
  j["size"] = m.size;
  j["version"] = m.version;
  return json::dump(j);
}

std::string signed_message(std::string_view platform, std::string_view version, std::uint64_t size,
                           std::string_view sha256) {
  // The line feeds keep neighbouring fields apart: without them, version "1.2" with size 34 and
  // version "1.23" with size 4 would both read "1.234". Changing a byte or the order here
  // invalidates existing signatures.
  std::string msg(kSignLabel);
  msg += '\n';
  msg += platform;
  msg += '\n';
  msg += version;
  msg += '\n';
  msg += std::to_string(size);
  msg += '\n';
  msg += sha256;
  return msg;
}

std::optional<std::string> decode_signature(std::string_view sig) {
  // The cast matters because isspace is undefined for a negative char other than EOF.
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!sig.empty() && space(sig.front())) sig.remove_prefix(1);
  while (!sig.empty() && space(sig.back())) sig.remove_suffix(1);
  if (sig.size() != 128) return std::nullopt;
  auto bytes = crypto::from_hex(sig);
  if (!bytes || bytes->size() != 64) return std::nullopt;
  return bytes;
}

bool verify_manifest(std::string_view public_key_hex, std::string_view platform, std::string_view version,
                     std::uint64_t size, std::string_view sha256, std::string_view sig) {
  auto key = crypto::from_hex(public_key_hex);
  // An Ed25519 public key is 32 bytes.
  if (!key || key->size() != 32) return false;
  auto signature = decode_signature(sig);
  if (!signature) return false;
  return crypto::ed25519_verify(*key, signed_message(platform, version, size, sha256), *signature);
}

bool platform_is_plain(std::string_view platform) {
  if (platform.empty() || platform.size() > 32) return false;
  for (char c : platform) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool is_newer(std::string_view offered, std::string_view running) {
  const Version v = read_version(offered);
  const Version r = read_version(running);
  // Numbers are compared, not text, so "1.10.0" is newer than "1.9.9". Equal versions fall through
  // to false.
  if (v.n[0] != r.n[0]) return v.n[0] > r.n[0];
  if (v.n[1] != r.n[1]) return v.n[1] > r.n[1];
  return v.has_patch && v.n[2] > r.n[2];
}

bool size_plausible(std::uint64_t size) { return size > 0 && size <= kMaxExeBytes; }

bool version_is_plain(std::string_view version) {
  if (version.empty() || version.size() > 64 || version.front() == '.') return false;
  for (char c : version) {
    // With no slash or backslash in the set, the version cannot add a directory to the staged
    // path.
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                    c == '-' || c == '+';
    if (!ok) return false;
  }
  return true;
}

}  // namespace tovra::update
