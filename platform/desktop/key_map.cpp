/*
 * Translates GDK key events into the Windows-style virtual-key codes and characters the program
 * works with. KeyEventToVirtualKey first tries the keysym through KeyvalToVirtualKey, which uses
 * ranges for letters, digits, keypad digits and F1..F12 and the kKeys table for named keys. When
 * the keysym gives nothing, it falls back on the physical key position through kPlaces.
 * KeyvalToChar gives control characters for Enter, Backspace, Tab and Escape, and otherwise the
 * keysym's Unicode character.
 */
#include "platform/desktop/key_map.h"

#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <linux/input-event-codes.h>

namespace {

struct KeyEntry {
    unsigned keyval;
    UINT vk;
};

// Keysyms outside the ranges handled in KeyvalToVirtualKey. Left and right variants share one
// code, and Shift+Tab's ISO_Left_Tab also gives VK_TAB.
constexpr KeyEntry kKeys[] = {
    {GDK_KEY_BackSpace, VK_BACK},
    {GDK_KEY_Tab, VK_TAB},
    {GDK_KEY_ISO_Left_Tab, VK_TAB},
    {GDK_KEY_Return, VK_RETURN},
    {GDK_KEY_KP_Enter, VK_RETURN},
    {GDK_KEY_Shift_L, VK_SHIFT},
    {GDK_KEY_Shift_R, VK_SHIFT},
    {GDK_KEY_Control_L, VK_CONTROL},
    {GDK_KEY_Control_R, VK_CONTROL},
    {GDK_KEY_Alt_L, VK_MENU},
    {GDK_KEY_Alt_R, VK_MENU},
    {GDK_KEY_Pause, VK_PAUSE},
    {GDK_KEY_Caps_Lock, VK_CAPITAL},
    {GDK_KEY_Escape, VK_ESCAPE},
    {GDK_KEY_space, VK_SPACE},
    {GDK_KEY_Page_Up, VK_PRIOR},
    {GDK_KEY_Page_Down, VK_NEXT},
    {GDK_KEY_End, VK_END},
    {GDK_KEY_Home, VK_HOME},
    {GDK_KEY_Left, VK_LEFT},
    {GDK_KEY_Up, VK_UP},
    {GDK_KEY_Right, VK_RIGHT},
    {GDK_KEY_Down, VK_DOWN},
    {GDK_KEY_Insert, VK_INSERT},
    {GDK_KEY_Delete, VK_DELETE},
    {GDK_KEY_KP_Multiply, VK_MULTIPLY},
    {GDK_KEY_KP_Add, VK_ADD},
    {GDK_KEY_KP_Subtract, VK_SUBTRACT},
    {GDK_KEY_KP_Decimal, VK_DECIMAL},
    {GDK_KEY_KP_Divide, VK_DIVIDE},
};

// X numbers keys as the kernel does, 8 higher.
constexpr unsigned kEvdevToXKeycode = 8;

struct PlaceEntry {
    unsigned evdevCode;
    UINT vk;
};

// The keys of the main block that type characters, by place, as a US keyboard labels them.
constexpr PlaceEntry kPlaces[] = {
    {KEY_1, '1'},
    {KEY_2, '2'},
    {KEY_3, '3'},
    {KEY_4, '4'},
    {KEY_5, '5'},
    {KEY_6, '6'},
    {KEY_7, '7'},
    {KEY_8, '8'},
    {KEY_9, '9'},
    {KEY_0, '0'},
    {KEY_MINUS, VK_OEM_MINUS},
    {KEY_EQUAL, VK_OEM_PLUS},
    {KEY_Q, 'Q'},
    {KEY_W, 'W'},
    {KEY_E, 'E'},
    {KEY_R, 'R'},
    {KEY_T, 'T'},
    {KEY_Y, 'Y'},
    {KEY_U, 'U'},
    {KEY_I, 'I'},
    {KEY_O, 'O'},
    {KEY_P, 'P'},
    {KEY_LEFTBRACE, VK_OEM_4},
    {KEY_RIGHTBRACE, VK_OEM_6},
    {KEY_A, 'A'},
    {KEY_S, 'S'},
    {KEY_D, 'D'},
    {KEY_F, 'F'},
    {KEY_G, 'G'},
    {KEY_H, 'H'},
    {KEY_J, 'J'},
    {KEY_K, 'K'},
    {KEY_L, 'L'},
    {KEY_SEMICOLON, VK_OEM_1},
    {KEY_APOSTROPHE, VK_OEM_7},
    {KEY_GRAVE, VK_OEM_3},
    {KEY_BACKSLASH, VK_OEM_5},
    {KEY_Z, 'Z'},
    {KEY_X, 'X'},
    {KEY_C, 'C'},
    {KEY_V, 'V'},
    {KEY_B, 'B'},
    {KEY_N, 'N'},
    {KEY_M, 'M'},
    {KEY_COMMA, VK_OEM_COMMA},
    {KEY_DOT, VK_OEM_PERIOD},
    {KEY_SLASH, VK_OEM_2},
    {KEY_102ND, VK_OEM_102},
};

// Compares the X keycode with each evdev code plus 8. KEY_Q is 16, so X keycode 24 gives 'Q';
// places not in the table give 0.
UINT VirtualKeyOfPlace(unsigned keycode) {
    for (const PlaceEntry &entry : kPlaces) {
        if (entry.evdevCode + kEvdevToXKeycode == keycode) return entry.vk;
    }
    return 0;
}

}  // namespace

// The place fallback gives a code to a key whose keysym is not mapped, such as a letter in a
// non-Latin layout; the result is the code of the US key in that position.
UINT KeyEventToVirtualKey(unsigned keyval, unsigned keycode) {
    const UINT vk = KeyvalToVirtualKey(keyval);
    return vk ? vk : VirtualKeyOfPlace(keycode);
}

UINT KeyvalToVirtualKey(unsigned keyval) {
    // Lower- and upper-case letters give the same code, 'A'..'Z', so the result does not depend on
    // Shift or Caps Lock.
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
    // GDK_KEY_KP_5 gives VK_NUMPAD0 + 5.
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9)
        return VK_NUMPAD0 + (keyval - GDK_KEY_KP_0);
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return VK_F1 + (keyval - GDK_KEY_F1);
    for (const KeyEntry &entry : kKeys) {
        if (entry.keyval == keyval) return entry.vk;
    }
    return 0;
}

unsigned KeyvalToChar(unsigned keyval) {
    // Enter on either block gives '\r', and Escape gives 0x1B. Other keysyms go through
    // gdk_keyval_to_unicode, which returns 0 for keys with no character.
    if (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter) return '\r';
    if (keyval == GDK_KEY_BackSpace) return '\b';
    if (keyval == GDK_KEY_Tab) return '\t';
    if (keyval == GDK_KEY_Escape) return 0x1B;
    return gdk_keyval_to_unicode(keyval);
}
