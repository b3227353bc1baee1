// What the key that wakes the password check types: printable characters become the
// password's first one, every other key types nothing. The keysym is chosen from the
// key's column of the core mapping as the modifiers say.
#include "qt/lock/key_text.h"

#include <gtest/gtest.h>

namespace bf::qt {
namespace {

constexpr uint16_t kShift = 1, kLock = 2, kNumLock = 16, kLevel3 = 128, kGroup2 = 1 << 13;

TEST(KeyText, TheModifiersChooseTheKeysym) {
  using V = std::vector<uint32_t>;
  // As a US and a German layout give them: a, 1, the keypad's 1, q with @ on its third
  // level, a letter listed once, Return, Shift.
  const V a{'a', 'A', 'a', 'A'}, one{'1', '!', '1', '!'}, kp1{0xFF9C, 0xFFB1, 0xFF9C, 0xFFB1};
  const V q{'q', 'Q', 'q', 'Q', '@', 0xD9}, lone{0xE9}, ret{0xFF0D, 0, 0xFF0D}, shiftKey{0xFFE1};
  const V groups{'a', 'A', 0x6C6, 0x6E6};  // Latin, then Cyrillic ef
  struct Case {
    const char* what;
    const V& syms;
    uint16_t state;
    uint32_t keysym;
  } cases[] = {
      {"a", a, 0, 'a'},
      {"Shift a", a, kShift, 'A'},
      {"Caps Lock a", a, kLock, 'A'},
      {"Caps Lock and Shift a", a, kLock | kShift, 'A'},
      {"Caps Lock 1", one, kLock, '1'},
      {"Shift 1", one, kShift, '!'},
      {"keypad 1", kp1, 0, 0xFF9C},
      {"keypad 1 with Num Lock", kp1, kNumLock, 0xFFB1},
      {"keypad 1 with Num Lock and Shift", kp1, kNumLock | kShift, 0xFF9C},
      {"third level q", q, kLevel3, '@'},
      {"Num Lock does not touch letters", a, kNumLock, 'a'},
      {"a lone letter, Shift", lone, kShift, 0xC9},
      {"a lone letter", lone, 0, 0xE9},
      {"the second group", groups, kGroup2, 0x6C6},
      {"a second group it lacks", one, kGroup2, '1'},
      {"Return", ret, kShift, 0xFF0D},
      {"Shift itself", shiftKey, kShift, 0xFFE1},
      {"no symbols", V{}, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(KeysymOf(c.syms, c.state), c.keysym) << c.what;
}

TEST(KeyText, PrintableKeysTypeTheirCharacterOthersNothing) {
  struct Case {
    const char* what;
    uint32_t keysym;
    std::string typed;
  } cases[] = {
      {"s", 's', "s"},
      {"S", 'S', "S"},
      {"space", ' ', " "},
      {"digit", '7', "7"},
      {"e acute (Latin-1)", 0xE9, "\xC3\xA9"},
      {"euro sign (Unicode keysym)", 0x10020AC, "\xE2\x82\xAC"},
      {"keypad 1 with Num Lock", 0xFFB1, "1"},
      {"keypad plus", 0xFFAB, "+"},
      {"keypad End (1 without Num Lock)", 0xFF9C, ""},
      {"Shift", 0xFFE1, ""},
      {"Control", 0xFFE3, ""},
      {"F1", 0xFFBE, ""},
      {"Return", 0xFF0D, ""},
      {"keypad Enter", 0xFF8D, ""},
      {"Escape", 0xFF1B, ""},
      {"Tab", 0xFF09, ""},
      {"BackSpace", 0xFF08, ""},
      {"Delete", 0xFFFF, ""},
      {"Left", 0xFF51, ""},
      {"a dead key", 0xFE51, ""},
      {"no keysym", 0, ""},
      {"a control character as a Unicode keysym", 0x1000007, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TypedText(c.keysym), c.typed) << c.what;
}

TEST(KeyText, ReturnAndTheKeypadsEnterAreEnter) {
  EXPECT_TRUE(IsEnter(0xFF0D));
  EXPECT_TRUE(IsEnter(0xFF8D));
  for (uint32_t other : {0xFF09u, 0xFF1Bu, 0xFFE1u, uint32_t('\r'), uint32_t('s')}) EXPECT_FALSE(IsEnter(other)) << other;
}

}  // namespace
}  // namespace bf::qt
