// What a key press types into a text box, told from its X keysym and what the core
// lookup wrote for it: printable characters only (the keypad's digits with Num Lock
// among them); nothing for modifiers, function, cursor and editing keys, Return,
// Escape, Tab or Backspace.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace bf::qt {

// keysym: the key's symbol with the modifiers applied; lookedUp: the bytes the
// lookup gave (Latin-1). Returns UTF-8, empty when the key types nothing printable.
std::string TypedText(uint32_t keysym, std::string_view lookedUp);
// Return, or the keypad's Enter.
inline bool IsEnter(uint32_t keysym) { return keysym == 0xFF0D || keysym == 0xFF8D; }

}  // namespace bf::qt
