#pragma once
// The language tags a user can give an embedded subtitle track: names as the language list
// shows them, each with its ISO 639-2 terminology code. The list starts with "None" and the
// languages users pick most, then runs alphabetically; a second "None" sits where older lists
// had one, and behaves as the first. "None" carries the code "None", which is no language code,
// so choosing it clears the tag. Any thread (constant data).

#include <string>

class ZComboBox;

struct LanguageTag {
    const char *name;  // UTF-8
    const char *code;
};

int LanguageTagCount();
// The tag of list item `index`, or null out of range.
const LanguageTag *GetLanguageTag(int index);
// The list position of an exact code; 0 (the first "None") for an empty code or one the list
// does not hold, such as a bibliographic code ("ger").
int FindLanguageIndex(const std::string &code);
// Adds every name, in list order.
void FillLanguageCombo(ZComboBox *combo);
