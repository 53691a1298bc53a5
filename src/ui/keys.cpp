#include "ui/keys.h"


namespace tovra {
namespace {

constexpr std::string_view kAcceptedCodes[] = {
    "A",  "B",  "N",  "R",  "T",  "W",  "c",  "d",  "f",   "h",   "j",    "l",    "n",    "p",
    "r",  "t",  "w",  "zi", "zo", "z0", "fs", "g1", "g2",  "g3",  "g4",   "g5",   "g6",   "g7",
    "g8", "g9", "bm", "ml", "mr", "dev", "src", "fwd", "open", "home", "back", "menu"};

bool is_letter(std::uint32_t key, char upper) { return key == static_cast<std::uint32_t>(upper); }

std::optional<std::string> ctrl_shift_code(std::uint32_t key) {
  switch (key) {
    case vk::kPageUp: return "ml";
    case vk::kPageDown: return "mr";
    case vk::kDelete: return "h";
    case vk::kF5: return "R";
    // "+" and "_" sit on Shift with "=" and "-" on most layouts.
    case vk::kOemPlus: return "zi";
    case vk::kOemMinus: return "zo";
    default: break;
  }
  for (char c : std::string_view("ABNRTW")) {
    if (is_letter(key, c)) return std::string(1, c);
  }
  if (is_letter(key, 'I') || is_letter(key, 'J')) return "dev";
  if (is_letter(key, 'O')) return "bm";
  return std::nullopt;
}

std::optional<std::string> ctrl_code(std::uint32_t key) {
  switch (key) {
    case vk::kPageUp: return "p";
    case vk::kPageDown: return "n";
    case vk::k0: return "z0";
    case vk::kF4: return "w";
    case vk::kF5: return "R";
    case vk::kOemPlus: return "zi";
    case vk::kOemMinus: return "zo";
    default: break;
  }
  if (key >= vk::k0 + 1 && key <= vk::k0 + 9) {
    return "g" + std::string(1, static_cast<char>('0' + (key - vk::k0)));
  }
  if (is_letter(key, 'O')) return "open";
  if (is_letter(key, 'Q')) return "W";
  if (is_letter(key, 'U')) return "src";
  if (is_letter(key, 'G')) return "f";
  for (char c : std::string_view("TWLRFDHJ")) {
    if (is_letter(key, c)) return std::string(1, static_cast<char>(c - 'A' + 'a'));
  }
  return std::nullopt;
}

std::optional<std::string> alt_code(std::uint32_t key) {
  switch (key) {
    case vk::kHome: return "home";
    case vk::kLeft: return "back";
    case vk::kRight: return "fwd";
    default: break;
  }
  if (is_letter(key, 'E') || is_letter(key, 'F')) return "menu";
  if (is_letter(key, 'D')) return "l";
  return std::nullopt;
}

std::optional<std::string> plain_code(std::uint32_t key) {
  switch (key) {
    case vk::kF3: return "f";
    case vk::kF5: return "r";
    case vk::kF6: return "l";
    case vk::kF11: return "fs";
    case vk::kF12: return "dev";
    default: return std::nullopt;
  }
}

}  // namespace

bool is_accepted_key_code(std::string_view code) {
  for (auto c : kAcceptedCodes) {
    if (c == code) return true;
  }
  return false;
}

std::optional<std::string> key_code_for_name(std::string_view name) {
  // Scripted runs and the toolbar name keys by their command codes.
  if (!is_accepted_key_code(name)) return std::nullopt;
  return std::string(name);
}

std::optional<std::string> native_key_code(std::uint32_t virtual_key, KeyModifiers mods) {
  // Ctrl with Alt is AltGr on many layouts: typing, not a shortcut.
  if (mods.ctrl && mods.alt) return std::nullopt;
  if (mods.ctrl) {
    if (virtual_key == vk::kTab) return mods.shift ? "p" : "n";
    return mods.shift ? ctrl_shift_code(virtual_key) : ctrl_code(virtual_key);
  }
  if (mods.alt) return alt_code(virtual_key);
  return plain_code(virtual_key);
}

}  // namespace tovra
