#pragma once
// GDK key values to the virtual-key codes the toolkit's key handlers compare with. Any thread.

#include "platform/desktop/win_types.h"

constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_PAUSE = 0x13;
constexpr UINT VK_CAPITAL = 0x14;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
// '0'..'9' and 'A'..'Z' are their ASCII codes.
constexpr UINT VK_NUMPAD0 = 0x60;
constexpr UINT VK_MULTIPLY = 0x6A;
constexpr UINT VK_ADD = 0x6B;
constexpr UINT VK_SUBTRACT = 0x6D;
constexpr UINT VK_DECIMAL = 0x6E;
constexpr UINT VK_DIVIDE = 0x6F;
constexpr UINT VK_F1 = 0x70;  // VK_F1 + n - 1 for Fn, up to F12
constexpr UINT VK_F12 = 0x7B;
// Punctuation keys, named after what they type on a US keyboard.
constexpr UINT VK_OEM_1 = 0xBA;  // ;:
constexpr UINT VK_OEM_PLUS = 0xBB;
constexpr UINT VK_OEM_COMMA = 0xBC;
constexpr UINT VK_OEM_MINUS = 0xBD;
constexpr UINT VK_OEM_PERIOD = 0xBE;
constexpr UINT VK_OEM_2 = 0xBF;    // /?
constexpr UINT VK_OEM_3 = 0xC0;    // `~
constexpr UINT VK_OEM_4 = 0xDB;    // [{
constexpr UINT VK_OEM_5 = 0xDC;    // \|
constexpr UINT VK_OEM_6 = 0xDD;    // ]}
constexpr UINT VK_OEM_7 = 0xDE;    // '"
constexpr UINT VK_OEM_102 = 0xE2;  // the extra key beside left Shift on ISO keyboards

// The virtual key of a GDK key value, 0 when it has none.
UINT KeyvalToVirtualKey(unsigned keyval);

// The virtual key of a key event: from its key value where that names one (letters as the
// user's layout places them, digits, editing and function keys), else from the key's place on
// the keyboard, as the US key there: the key that types "é" on a French keyboard is '2', the "ü"
// of a German one VK_OEM_4, a Cyrillic letter the Latin letter in its place. `keycode` is the
// event's hardware keycode (X's, the kernel's evdev code + 8). 0 when neither knows the key.
UINT KeyEventToVirtualKey(unsigned keyval, unsigned keycode);

// The character a key value types (UTF-32), 0 when none.
unsigned KeyvalToChar(unsigned keyval);
