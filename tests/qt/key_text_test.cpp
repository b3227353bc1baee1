// What the key that wakes the password check types: printable characters become the
// password's first one, every other key types nothing.
#include "qt/lock/key_text.h"

#include <gtest/gtest.h>

namespace bf::qt {
namespace {

TEST(KeyText, PrintableKeysTypeTheirCharacterOthersNothing) {
  struct Case {
    const char* what;
    uint32_t keysym;
    std::string_view lookedUp;
    std::string typed;
  } cases[] = {
      {"s", 's', "s", "s"},
      {"S with Shift", 'S', "S", "S"},
      {"space", ' ', " ", " "},
      {"digit", '7', "7", "7"},
      {"e acute (Latin-1)", 0xE9, "\xE9", "\xC3\xA9"},
      {"euro sign (Unicode keysym)", 0x10020AC, "", "\xE2\x82\xAC"},
      {"keypad 1 with Num Lock", 0xFFB1, "1", "1"},
      {"keypad plus", 0xFFAB, "+", "+"},
      {"Shift", 0xFFE1, "", ""},
      {"Control", 0xFFE3, "", ""},
      {"F1", 0xFFBE, "", ""},
      {"Return", 0xFF0D, "\r", ""},
      {"keypad Enter", 0xFF8D, "\r", ""},
      {"Escape", 0xFF1B, "\x1B", ""},
      {"Tab", 0xFF09, "\t", ""},
      {"BackSpace", 0xFF08, "\b", ""},
      {"Delete", 0xFFFF, "\x7F", ""},
      {"Left", 0xFF51, "", ""},
      {"a dead key", 0xFE51, "", ""},
      {"no keysym", 0, "", ""},
      {"a control character as a Unicode keysym", 0x1000007, "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TypedText(c.keysym, c.lookedUp), c.typed) << c.what;
}

TEST(KeyText, ReturnAndTheKeypadsEnterAreEnter) {
  EXPECT_TRUE(IsEnter(0xFF0D));
  EXPECT_TRUE(IsEnter(0xFF8D));
  for (uint32_t other : {0xFF09u, 0xFF1Bu, 0xFFE1u, uint32_t('\r'), uint32_t('s')}) EXPECT_FALSE(IsEnter(other)) << other;
}

}  // namespace
}  // namespace bf::qt
