#include "qt/lock/key_text.h"

namespace bf::qt {

namespace {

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
  } else if (u < 0x110000) {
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

}  // namespace

std::string TypedText(uint32_t keysym, std::string_view lookedUp) {
  // Latin-1 keysyms are their code points, Unicode ones carry theirs.
  uint32_t u = 0;
  if ((keysym >= 0x20 && keysym < 0x7F) || (keysym >= 0xA0 && keysym <= 0xFF))
    u = keysym;
  else if ((keysym & 0xFF000000u) == 0x01000000u)
    u = keysym & 0xFFFFFFu;
  else if (lookedUp.size() == 1 && static_cast<unsigned char>(lookedUp[0]) < 0x7F)
    u = static_cast<unsigned char>(lookedUp[0]);  // the keypad's digits and signs
  return Printable(u) ? Utf8(u) : std::string();
}

}  // namespace bf::qt
