#include "ui/keys.h"

#include <array>

namespace tovra {
namespace {

using A = KeyAction;

// code, action, pages may post it, closes an open popup, argument.
constexpr KeyRow kKeys[] = {
    {"t", A::kNewTab, true, true},
    {"N", A::kNewPrivateTab, true, true},
    {"w", A::kCloseTab, true, false},
    {"W", A::kQuit, true, false},
    {"T", A::kReopenClosed, true, true},
    {"n", A::kNextTab, true, true},
    {"p", A::kPreviousTab, true, true},
    {"g1", A::kSelectPosition, true, true, 1},
    {"g2", A::kSelectPosition, true, true, 2},
    {"g3", A::kSelectPosition, true, true, 3},
    {"g4", A::kSelectPosition, true, true, 4},
    {"g5", A::kSelectPosition, true, true, 5},
    {"g6", A::kSelectPosition, true, true, 6},
    {"g7", A::kSelectPosition, true, true, 7},
    {"g8", A::kSelectPosition, true, true, 8},
    {"g9", A::kSelectPosition, true, true, 9},
    {"ml", A::kMoveTabLeft, true, false},
    {"mr", A::kMoveTabRight, true, false},
    {"r", A::kReload, true, false},
    {"R", A::kHardReload, true, false},
    {"back", A::kBack, true, false},
    {"fwd", A::kForward, true, false},
    {"home", A::kHome, true, false},
    {"l", A::kFocusAddress, true, false},
    {"d", A::kToggleBookmark, true, true},
    {"f", A::kFindBar, true, false},
    {"A", A::kTabSearch, true, false},
    {"menu", A::kMenu, true, false},
    {"dlp", A::kDownloadsPopup, false, false},
    {"c", A::kClosePopup, true, true},
    {"h", A::kHistory, true, false},
    {"j", A::kDownloads, true, false},
    {"bm", A::kBookmarks, true, false},
    {"B", A::kToggleBookmarksBar, true, true},
    {"zi", A::kZoomIn, true, false},
    {"zo", A::kZoomOut, true, false},
    {"z0", A::kZoomReset, true, false},
    {"fs", A::kFullScreen, true, true},
    // From the window itself; pages cannot send these.
    {"fsbar", A::kShowBars, false, false},
    {"fshide", A::kHideBars, false, false},
    {"fsesc", A::kLeavePageFullScreen, false, false},
    {"dev", A::kDevTools, true, false},
    {"src", A::kViewSource, true, false},
    {"open", A::kOpenFile, true, false},
    {"print", A::kPrint, true, true},
};

// Which modifiers a native binding needs. Shift matters only with Ctrl;
// Ctrl with Alt is AltGr on many layouts, typing and never a shortcut.
enum class Mods : std::uint8_t { kPlain, kCtrl, kCtrlShift, kAlt };

struct Binding {
  std::uint32_t key;
  Mods mods;
  std::string_view code;
};

constexpr std::uint32_t letter(char c) { return static_cast<std::uint32_t>(c); }
constexpr std::uint32_t digit(int d) { return vk::k0 + static_cast<std::uint32_t>(d); }

constexpr Binding kBindings[] = {
    {vk::kTab, Mods::kCtrl, "n"},
    {vk::kTab, Mods::kCtrlShift, "p"},
    {vk::kPageUp, Mods::kCtrlShift, "ml"},
    {vk::kPageDown, Mods::kCtrlShift, "mr"},
    {vk::kDelete, Mods::kCtrlShift, "h"},
    {vk::kF5, Mods::kCtrlShift, "R"},
    // "+" and "_" sit on Shift with "=" and "-" on most layouts.
    {vk::kOemPlus, Mods::kCtrlShift, "zi"},
    {vk::kOemMinus, Mods::kCtrlShift, "zo"},
    {letter('A'), Mods::kCtrlShift, "A"},
    {letter('B'), Mods::kCtrlShift, "B"},
    {letter('N'), Mods::kCtrlShift, "N"},
    {letter('R'), Mods::kCtrlShift, "R"},
    {letter('T'), Mods::kCtrlShift, "T"},
    {letter('W'), Mods::kCtrlShift, "W"},
    {letter('I'), Mods::kCtrlShift, "dev"},
    {letter('J'), Mods::kCtrlShift, "dev"},
    {letter('O'), Mods::kCtrlShift, "bm"},
    {vk::kPageUp, Mods::kCtrl, "p"},
    {vk::kPageDown, Mods::kCtrl, "n"},
    {digit(0), Mods::kCtrl, "z0"},
    {digit(1), Mods::kCtrl, "g1"},
    {digit(2), Mods::kCtrl, "g2"},
    {digit(3), Mods::kCtrl, "g3"},
    {digit(4), Mods::kCtrl, "g4"},
    {digit(5), Mods::kCtrl, "g5"},
    {digit(6), Mods::kCtrl, "g6"},
    {digit(7), Mods::kCtrl, "g7"},
    {digit(8), Mods::kCtrl, "g8"},
    {digit(9), Mods::kCtrl, "g9"},
    {vk::kF4, Mods::kCtrl, "w"},
    {vk::kF5, Mods::kCtrl, "R"},
    {vk::kOemPlus, Mods::kCtrl, "zi"},
    {vk::kOemMinus, Mods::kCtrl, "zo"},
    {letter('O'), Mods::kCtrl, "open"},
    {letter('Q'), Mods::kCtrl, "W"},
    {letter('U'), Mods::kCtrl, "src"},
    {letter('P'), Mods::kCtrl, "print"},
    {letter('G'), Mods::kCtrl, "f"},
    {letter('T'), Mods::kCtrl, "t"},
    {letter('W'), Mods::kCtrl, "w"},
    {letter('L'), Mods::kCtrl, "l"},
    {letter('R'), Mods::kCtrl, "r"},
    {letter('F'), Mods::kCtrl, "f"},
    {letter('D'), Mods::kCtrl, "d"},
    {letter('H'), Mods::kCtrl, "h"},
    {letter('J'), Mods::kCtrl, "j"},
    {vk::kHome, Mods::kAlt, "home"},
    {vk::kLeft, Mods::kAlt, "back"},
    {vk::kRight, Mods::kAlt, "fwd"},
    {letter('E'), Mods::kAlt, "menu"},
    {letter('F'), Mods::kAlt, "menu"},
    {letter('D'), Mods::kAlt, "l"},
    {vk::kF3, Mods::kPlain, "f"},
    {vk::kF5, Mods::kPlain, "r"},
    {vk::kF6, Mods::kPlain, "l"},
    {vk::kF11, Mods::kPlain, "fs"},
    {vk::kF12, Mods::kPlain, "dev"},
};

std::optional<Mods> mods_of(KeyModifiers m) {
  if (m.ctrl && m.alt) return std::nullopt;
  if (m.ctrl) return m.shift ? Mods::kCtrlShift : Mods::kCtrl;
  return m.alt ? Mods::kAlt : Mods::kPlain;
}

}  // namespace

std::span<const KeyRow> key_table() { return kKeys; }

const KeyRow* key_row(std::string_view code) {
  for (const KeyRow& r : kKeys)
    if (r.code == code) return &r;
  return nullptr;
}

bool is_accepted_key_code(std::string_view code) {
  const KeyRow* r = key_row(code);
  return r && r->from_pages;
}

std::optional<std::string> key_code_for_name(std::string_view name) {
  // Scripted runs and the toolbar name keys by their command codes.
  if (!is_accepted_key_code(name)) return std::nullopt;
  return std::string(name);
}

const KeyRow* native_key(std::uint32_t virtual_key, KeyModifiers mods) {
  const auto m = mods_of(mods);
  if (!m) return nullptr;
  for (const Binding& b : kBindings)
    if (b.key == virtual_key && b.mods == *m) return key_row(b.code);
  return nullptr;
}

std::optional<std::string> native_key_code(std::uint32_t virtual_key, KeyModifiers mods) {
  const KeyRow* r = native_key(virtual_key, mods);
  return r ? std::optional<std::string>(r->code) : std::nullopt;
}

}  // namespace tovra
