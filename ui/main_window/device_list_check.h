#pragma once
// What device-list text may go to the XML parser (TinyXML). The parser reads nested elements by
// recursion and, at each level, walks up to the document; it also checks every attribute of a
// tag against each one before it. So depth costs stack and time growing with its square, and a
// crowd of attributes time growing with theirs. The check scans the text once, ending every
// piece of markup exactly where the parser ends it, so the depth it counts is never less than
// the depth the parser reaches. Any thread; no state.

#include <string_view>

// A real list is three levels deep with five attributes to an icon.
inline constexpr int kMaxDeviceListDepth = 32;
inline constexpr int kMaxDeviceListAttributes = 64;

// The deepest the parser can nest the elements of `xml`, counting up to `limit + 1` (the scan
// stops there); -1 for text the scan will not vouch for: a tag with more than
// kMaxDeviceListAttributes attributes, a '<' inside an element's tag, a multi-byte UTF-8
// character cut short (the parser steps over a character by its first byte, so it would step
// over a '<', a quote or the end of the text), a character reference "&#...;" that is not
// digits up to its ';' (the parser skips from it to the ';' unchecked) or a declaration the
// parser cannot read. The text counts up to its first zero byte, as for the parser.
int DeviceListDepthBound(std::string_view xml, int limit);

// Whether XML text can go to the parser: the scan vouches for it and its elements nest at most
// kMaxDeviceListDepth deep.
bool DeviceListFitsParser(std::string_view xml);
