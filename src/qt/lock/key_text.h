// What a key press types into a text box, told from the key's symbols in the core
// keyboard mapping and the modifiers of the event, with core requests only (no
// keyboard extension state of the guard's connection changes): printable characters,
// the keypad's digits with Num Lock among them; nothing for modifiers, function,
// cursor and editing keys, Return, Escape, Tab or Backspace.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bf::qt {

// The keysym the key gives: syms are its column of the core mapping (group 1's two
// levels, group 2's, then group 1's third and fourth as the keyboard extension lays
// them out), state the event's modifiers (Shift, Lock as Caps Lock, Mod2 as Num Lock,
// Mod5 as the third level's shift) with the group in bits 13 and 14. 0: none.
uint32_t KeysymOf(const std::vector<uint32_t>& syms, uint16_t state);
// The keysym's printable text (UTF-8), empty for any other.
std::string TypedText(uint32_t keysym);
// Return, or the keypad's Enter.
inline bool IsEnter(uint32_t keysym) { return keysym == 0xFF0D || keysym == 0xFF8D; }

}  // namespace bf::qt
