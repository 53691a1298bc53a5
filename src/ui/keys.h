#pragma once
// The key commands: one table of short codes and what each does, read by the
// handler's dispatch, by the check on codes that pages post, and by the
// native shortcut table of the window.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tovra {

enum class KeyAction : std::uint8_t {
  kNewTab,           // t
  kNewPrivateTab,    // N
  kCloseTab,         // w
  kQuit,             // W
  kReopenClosed,     // T
  kNextTab,          // n
  kPreviousTab,      // p
  kSelectPosition,   // g1..g9 (arg: the position; 9 is the last tab)
  kMoveTabLeft,      // ml
  kMoveTabRight,     // mr
  kReload,           // r
  kHardReload,       // R
  kBack,             // back
  kForward,          // fwd
  kHome,             // home
  kFocusAddress,     // l
  kToggleBookmark,   // d
  kFindBar,          // f
  kTabSearch,        // A
  kMenu,             // menu
  kDownloadsPopup,   // dlp: a download started
  kClosePopup,       // c
  kHistory,          // h
  kDownloads,        // j
  kBookmarks,        // bm
  kToggleBookmarksBar,  // B
  kZoomIn,           // zi
  kZoomOut,          // zo
  kZoomReset,        // z0
  kFullScreen,       // fs
  kShowBars,         // fsbar: the pointer reached the screen's top edge in full screen
  kHideBars,         // fshide: the pointer went back to the page
  kLeavePageFullScreen,  // fsesc: Esc while a page shows an element full screen
  kDevTools,         // dev
  kViewSource,       // src
  kOpenFile,         // open
  kPrint,            // print
};

struct KeyRow {
  std::string_view code;
  KeyAction action;
  // Pages (and the toolbar's {t:'key'}) may post it. The others come from
  // the program itself or from the window.
  bool from_pages;
  // An open popup closes when the command runs.
  bool closes_popup;
  int arg = 0;
};

// Every key command, each code once.
std::span<const KeyRow> key_table();

// The row of `code`, or null when no command has that code.
const KeyRow* key_row(std::string_view code);

// True for exactly the key command codes pages may post ("n", "zi", "g1"…).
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
// state to its command's row, null when the key is not a shortcut.
const KeyRow* native_key(std::uint32_t virtual_key, KeyModifiers mods);

// The code of native_key(), for callers that post it.
std::optional<std::string> native_key_code(std::uint32_t virtual_key, KeyModifiers mods);

}  // namespace tovra
