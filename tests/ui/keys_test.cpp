// The accepted key codes, the key name table and the native virtual-key table.
#include <gtest/gtest.h>

#include "ui/keys.h"

namespace tovra {
namespace {

// Tests both sides of the rule: an accepted text passes is_accepted_key_code and comes back from
// key_code_for_name unchanged, so name and code are the same string, while a rejected text fails
// both.
TEST(KeyCodes, ExactlyTheAcceptedList) {
  const char* accepted[] = {"A",  "B",  "N",  "R",  "T",  "W",   "c",   "d",   "f",    "h",
                            "j",  "l",  "n",  "p",  "r",  "t",   "w",   "zi",  "zo",   "z0",
                            "fs", "g1", "g2", "g3", "g4", "g5",  "g6",  "g7",  "g8",   "g9",
                            "bm", "ml", "mr", "dev", "src", "fwd", "open", "home", "back", "menu"};
  for (const char* c : accepted) {
    EXPECT_TRUE(is_accepted_key_code(c)) << c;
    EXPECT_EQ(key_code_for_name(c), c);
  }
  // Near misses show that the match is whole and case-sensitive: "Menu" fails although "menu"
  // passes, "n " fails on its trailing space, and the g codes run from g1 to g9, so g0 and g10
  // both fall outside.
  for (const char* c : {"", "x", "g0", "g10", "dlp", "Menu", "n ", "{\"t\":\"key\"}", "icon:x"}) {
    EXPECT_FALSE(is_accepted_key_code(c)) << c;
    EXPECT_EQ(key_code_for_name(c), std::nullopt) << c;
  }
}

TEST(NativeKeyTable, Table) {
  // The initialisers are positional: ctrl, shift, alt. Reordering the fields of KeyModifiers would
  // silently change what the rows below test.
  constexpr KeyModifiers none{}, ctrl{true, false, false}, ctrl_shift{true, true, false},
      alt{false, false, true}, shift{false, true, false}, ctrl_alt{true, false, true},
      alt_shift{false, true, true};
  // The virtual-key code of a letter is its upper-case ASCII value, so 'T' gives 0x54. Pass
  // capitals only: 'p' would give 0x70, which is F1.
  auto letter = [](char c) { return static_cast<std::uint32_t>(c); };
  struct Case {
    std::uint32_t key;
    KeyModifiers mods;
    // nullopt means the combination has no code in the native table.
    std::optional<std::string> code;
  } cases[] = {
      {vk::kTab, ctrl, "n"},
      {vk::kTab, ctrl_shift, "p"},
      {vk::kPageUp, ctrl_shift, "ml"},
      {vk::kPageDown, ctrl_shift, "mr"},
      {vk::kDelete, ctrl_shift, "h"},
      {letter('A'), ctrl_shift, "A"},
      {letter('B'), ctrl_shift, "B"},
      {letter('N'), ctrl_shift, "N"},
      {letter('R'), ctrl_shift, "R"},
      {letter('T'), ctrl_shift, "T"},
      {letter('W'), ctrl_shift, "W"},
      {letter('I'), ctrl_shift, "dev"},
      {letter('J'), ctrl_shift, "dev"},
      {letter('O'), ctrl_shift, "bm"},
      {letter('L'), ctrl_shift, std::nullopt},
      {vk::kF4, ctrl_shift, std::nullopt},
      {vk::kPageUp, ctrl, "p"},
      {vk::kPageDown, ctrl, "n"},
      {vk::k0, ctrl, "z0"},
      {vk::k0 + 1, ctrl, "g1"},
      {vk::k0 + 5, ctrl, "g5"},
      {vk::k0 + 9, ctrl, "g9"},
      {vk::kF4, ctrl, "w"},
      {vk::kF5, ctrl, "R"},
      {vk::kOemPlus, ctrl, "zi"},
      {vk::kOemMinus, ctrl, "zo"},
      {letter('O'), ctrl, "open"},
      {letter('Q'), ctrl, "W"},
      {letter('U'), ctrl, "src"},
      {letter('G'), ctrl, "f"},
      {letter('T'), ctrl, "t"},
      {letter('W'), ctrl, "w"},
      {letter('L'), ctrl, "l"},
      {letter('R'), ctrl, "r"},
      {letter('F'), ctrl, "f"},
      {letter('D'), ctrl, "d"},
      {letter('H'), ctrl, "h"},
      {letter('J'), ctrl, "j"},
      {letter('A'), ctrl, std::nullopt},
      {letter('N'), ctrl, std::nullopt},
      {vk::kHome, alt, "home"},
      {vk::kLeft, alt, "back"},
      {vk::kRight, alt, "fwd"},
      {letter('E'), alt, "menu"},
      {letter('F'), alt, "menu"},
      {letter('D'), alt, "l"},
      {letter('D'), alt_shift, "l"},  // Shift only matters with Ctrl
      {vk::kTab, alt, std::nullopt},
      {vk::kF3, none, "f"},
      {vk::kF5, none, "r"},
      {vk::kF5, shift, "r"},
      {vk::kF5, ctrl_shift, "R"},
      {vk::kOemPlus, ctrl_shift, "zi"},   // Ctrl and "+" where "+" needs Shift
      {vk::kOemMinus, ctrl_shift, "zo"},  // Ctrl and "_"
      {vk::kF6, none, "l"},
      {vk::kF11, none, "fs"},
      {vk::kF12, none, "dev"},
      {vk::kTab, none, std::nullopt},
      {letter('T'), none, std::nullopt},
      {vk::kLeft, none, std::nullopt},
      {letter('T'), ctrl_alt, std::nullopt},  // AltGr text entry
      {vk::kF5, ctrl_alt, std::nullopt},
      {vk::kTab, KeyModifiers{true, true, true}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(native_key_code(c.key, c.mods), c.code)
        << "vk 0x" << std::hex << c.key << " ctrl " << c.mods.ctrl << " shift " << c.mods.shift
        << " alt " << c.mods.alt;
  }
}

// Ties the two tables together: a code added to the native table but not to the accepted list
// fails here, even if no row above mentions it.
TEST(NativeKeyTable, EveryCodeItProducesIsAccepted) {
  for (std::uint32_t key = 0; key < 256; ++key) {
    // The bits of m stand for ctrl, shift and alt, so m = 3 is Ctrl+Shift. With 256 keys that
    // makes 2048 combinations.
    for (int m = 0; m < 8; ++m) {
      auto code = native_key_code(key, {(m & 1) != 0, (m & 2) != 0, (m & 4) != 0});
      // Keys without a code are skipped, since nullopt is a valid answer for them.
      if (code) {
        EXPECT_TRUE(is_accepted_key_code(*code)) << *code;
      }
    }
  }
}

}  // namespace
}  // namespace tovra
