#pragma once
// Tag-text documents: the program's format for small structured files (settings, counters,
// version, skins, device icons, the update reply, subtitle repair). Not thread-safe: one object
// belongs to one thread at a time.
//
// A document is text made of entries "<name>value</name>", read by plain substring search with a
// sticky cursor: no XML parsing, no attributes, no entities, no escaping. A value may itself hold
// entries; they are read by handing the value to a second document with SetText. Names are
// compared byte for byte.
//
// File forms:
//   plain    the text's bytes (LoadPlain; Save, SaveWithNewline).
//   UTF-16   UTF-16LE with a leading U+FEFF mark (LoadUtf16; SaveUtf16).
//   legacy   one 32-bit little-endian word per byte of the text (SaveLegacy). Byte b is stored as
//              0x4D000056 | (b XOR 0xA7) << 16 | ((b * 29 + 0x5B) mod 256) << 8
//            Every other word is no byte's image: a file holding one fails to load. A trailing
//            partial word is ignored.
//   rotated  the magic "ZEN2", then one byte per byte of the text (SaveEncoded). The byte at
//            position i (0-based, after the magic) is rotated within its 8 bits by
//            kRotationCounts[i mod 7] = {1, 3, 5, 2, 7, 4, 6}: to the left at even positions, to
//            the right at odd ones.
// LoadEncoded reads the rotated form when the file starts with "ZEN2", else the legacy form.
// The data folder's skin and device files ship in an encoded form, written at build time by
// tools/tagtext-encode through this class.
//
// Every loader leaves the document as it was when it fails. Every writer writes a temporary file
// beside the target, syncs and closes it, and renames it over the target, so a crash or a full
// disk leaves the old file whole and a failed write is never reported as success. (A target that
// exists but is no regular file, such as a device, is written in place instead.)

#include <cstdint>
#include <string>

class TagText {
public:
    TagText() = default;

    // The next value of the entry `name`, or "" when there is none. Repeated calls with the same
    // name return successive entries of that name; a call with another name starts again at the
    // beginning; after the last entry one call returns "" and the next starts over. A nested
    // value is returned whole, inner tags included; the first closing tag of the name ends it.
    std::string GetValue(const char *name);
    std::string GetValue(const std::string &name);

    // Writers; each appends one line ending with CR LF.
    void AddEntry(const char *name, const char *value);
    void AddEntry(const std::string &name, const std::string &value);
    void AddOpenTag(const char *name);
    void AddOpenTag(const std::string &name);
    void AddCloseTag(const char *name);
    void AddCloseTag(const std::string &name);

    // Replaces the text (up to a first zero byte) and restarts the walk.
    void SetText(const char *text);
    void SetText(const std::string &text);
    // The same from wide text (UTF-32, or UTF-16 widened unit by unit); a leading U+FEFF is
    // skipped.
    void SetTextUtf16(const std::wstring &text);

    std::string GetText() const { return text_; }
    const char *GetTextData() const { return text_.c_str(); }

    // Searches `needle` from the cursor (from the start when the cursor is reset); stores and
    // returns the offset found, or -1.
    int64_t FindFrom(const char *needle);

    // Wide text to UTF-8, whatever the process locale. Never fails; null gives "".
    static std::string FromWide(const wchar_t *text);
    static std::string FromWide(const std::wstring &text);

    // Loaders: true on success, and the walk restarts; on failure nothing changes.
    bool LoadPlain(const char *path);
    bool LoadPlain(const std::string &path);
    // U+2018 and U+2019 (typographic single quotes) become a plain apostrophe.
    bool LoadUtf16(const char *path);
    bool LoadUtf16(const std::string &path);
    bool LoadEncoded(const char *path);
    bool LoadEncoded(const std::string &path);

    // Writers: true only when the whole file reached the disk.
    bool Save(const char *path) const;
    bool Save(const std::string &path) const;
    // The text and one LF.
    bool SaveWithNewline(const char *path) const;
    bool SaveWithNewline(const std::string &path) const;
    // Text that is not valid UTF-8 is taken byte by byte as ISO 8859-1.
    bool SaveUtf16(const char *path) const;
    bool SaveUtf16(const std::string &path) const;
    bool SaveLegacy(const char *path) const;
    bool SaveLegacy(const std::string &path) const;
    // False for an empty text (its file would be the bare magic, which does not load).
    bool SaveEncoded(const char *path) const;
    bool SaveEncoded(const std::string &path) const;

private:
    void ReplaceText(std::string text);

    std::string text_;
    std::string lastTag_;
    int64_t position_ = -1;  // where the next search starts; -1 = from the beginning
};
