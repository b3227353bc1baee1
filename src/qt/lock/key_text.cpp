#include "qt/lock/key_text.h"

namespace bf::qt {

namespace {

constexpr uint16_t kShift = 1 << 0, kLock = 1 << 1, kNumLock = 1 << 4, kLevel3 = 1 << 7;

std::string Utf8(uint32_t u) {
  std::string s;
  if (u < 0x80) {
    s += char(u);
  } else if (u < 0x800) {
    s += char(0xC0 | (u >> 6));
    s += char(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    s += char(0xE0 | (u >> 12));
    s += char(0x80 | ((u >> 6) & 0x3F));
    s += char(0x80 | (u & 0x3F));
  } else {
    s += char(0xF0 | (u >> 18));
    s += char(0x80 | ((u >> 12) & 0x3F));
    s += char(0x80 | ((u >> 6) & 0x3F));
    s += char(0x80 | (u & 0x3F));
  }
  return s;
}

bool Printable(uint32_t u) {
  return (u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u < 0x110000 && !(u >= 0xD800 && u < 0xE000));
}

// Letters of ASCII and Latin-1, whose keysyms are their code points.
bool Lower(uint32_t k) { return (k >= 'a' && k <= 'z') || (k >= 0xE0 && k <= 0xFE && k != 0xF7); }
bool Upper(uint32_t k) { return (k >= 'A' && k <= 'Z') || (k >= 0xC0 && k <= 0xDE && k != 0xD7); }
uint32_t ToUpper(uint32_t k) { return Lower(k) ? k - 0x20 : k; }
uint32_t ToLower(uint32_t k) { return Upper(k) ? k + 0x20 : k; }

bool Keypad(uint32_t k) { return k >= 0xFF80 && k <= 0xFFBD; }

}  // namespace

uint32_t KeysymOf(const std::vector<uint32_t>& syms, uint16_t state) {
  auto at = [&syms](size_t i) { return i < syms.size() ? syms[i] : 0u; };
  // The pair of levels the group and the third-level shift choose; an empty pair
  // falls back to group 1's.
  const bool group2 = ((state >> 13) & 3) == 1;
  size_t first = (state & kLevel3) ? 4 : 0;
  if (group2) first += 2;
  if (at(first) == 0 && at(first + 1) == 0) first = (state & kLevel3) && (at(4) || at(5)) ? 4 : 0;
  uint32_t k1 = at(first), k2 = at(first + 1);
  // A lone symbol stands for both levels, a letter as its two cases.
  if (k2 == 0) {
    if (Lower(k1) || Upper(k1)) {
      k2 = ToUpper(k1);
      k1 = ToLower(k1);
    } else {
      k2 = k1;
    }
  }
  const bool shift = state & kShift, caps = state & kLock;
  if ((state & kNumLock) && Keypad(k2)) return shift ? k1 : k2;
  if (!shift && !caps) return k1;
  if (!shift) return ToUpper(k1);
  return caps ? ToUpper(k2) : k2;
}

std::string TypedText(uint32_t keysym) {
  uint32_t u = 0;
  // Latin-1 keysyms are their code points, Unicode ones carry theirs; the keypad's
  // digits and signs are their ASCII characters.
  if ((keysym >= 0x20 && keysym < 0x7F) || (keysym >= 0xA0 && keysym <= 0xFF))
    u = keysym;
  else if ((keysym & 0xFF000000u) == 0x01000000u)
    u = keysym & 0xFFFFFFu;
  else if (keysym == 0xFF80 || keysym == 0xFFBD || (keysym >= 0xFFAA && keysym <= 0xFFB9))
    u = keysym - 0xFF80;
  return Printable(u) ? Utf8(u) : std::string();
}

}  // namespace bf::qt
