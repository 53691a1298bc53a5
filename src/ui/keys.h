#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovra {

// True for exactly the key command codes the loop acts on ("n", "zi", "g1"…).
// "dlp" is internal to the program and not accepted from outside.
bool is_accepted_key_code(std::string_view code);

// The key name table of scripted runs and the toolbar's {t:'key', k}: a
// name maps to its command code, nothing for an unknown name.
std::optional<std::string> key_code_for_name(std::string_view name);

// Windows virtual-key values, which the native table reads. The Qt shell
// translates its key events into these before asking.
namespace vk {
inline constexpr std::uint32_t kTab = 0x09;
inline constexpr std::uint32_t kPageUp = 0x21;
inline constexpr std::uint32_t kPageDown = 0x22;
inline constexpr std::uint32_t kHome = 0x24;
inline constexpr std::uint32_t kLeft = 0x25;
inline constexpr std::uint32_t kRight = 0x27;
inline constexpr std::uint32_t kDelete = 0x2E;
inline constexpr std::uint32_t k0 = 0x30;  // '0'..'9' are 0x30..0x39
inline constexpr std::uint32_t kA = 0x41;  // 'A'..'Z' are 0x41..0x5A
inline constexpr std::uint32_t kF3 = 0x72;
inline constexpr std::uint32_t kF4 = 0x73;
inline constexpr std::uint32_t kF5 = 0x74;
inline constexpr std::uint32_t kF6 = 0x75;
inline constexpr std::uint32_t kF11 = 0x7A;
inline constexpr std::uint32_t kF12 = 0x7B;
inline constexpr std::uint32_t kOemPlus = 0xBB;
inline constexpr std::uint32_t kOemMinus = 0xBD;
}  // namespace vk

struct KeyModifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

// The native table for content tabs: a key-down's virtual key and modifier
// state to its command code, nothing when the key is not a shortcut.
std::optional<std::string> native_key_code(std::uint32_t virtual_key, KeyModifiers mods);

}  // namespace tovra
