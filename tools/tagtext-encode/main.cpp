// tagtext-encode --form legacy|rotated INPUT OUTPUT
//
// Encodes a plain UTF-8 tag-text or XML file into one of the encoded forms that
// TagText::LoadEncoded reads, through TagText's own writers, so the build and the program can never
// disagree on the format. Exits 0 on success, 1 on any error and 2 on a usage error, with one line
// on stderr.

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/tag_text.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Fail(int code, const std::string &message) {
    std::fprintf(stderr, "tagtext-encode: %s\n", message.c_str());
    return code;
}

// The whole file, or false when it cannot be read.
bool ReadBytes(const char *path, std::string *bytes) {
    FILE *file = std::fopen(path, "rb");
    if (!file) return false;
    char buffer[1 << 16];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes->append(buffer, n);
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    const char *usage = "usage: tagtext-encode --form legacy|rotated INPUT OUTPUT";
    if (argc != 5 || std::strcmp(argv[1], "--form") != 0) return Fail(kExitUsage, usage);
    const std::string form = argv[2];
    const char *input = argv[3];
    const char *output = argv[4];
    if (form != "legacy" && form != "rotated") {
        return Fail(kExitUsage, "unknown form \"" + form + "\" (legacy or rotated)");
    }

    // Read the bytes ourselves first: TagText stops at a zero byte, and an input that holds one
    // would otherwise be cut short without a word.
    std::string bytes;
    if (!ReadBytes(input, &bytes)) return Fail(kExitFailure, std::string("cannot read ") + input);
    if (bytes.empty()) return Fail(kExitFailure, std::string(input) + " is empty");
    if (bytes.find('\0') != std::string::npos) {
        return Fail(kExitFailure, std::string(input) + " holds a zero byte");
    }

    TagText doc;
    doc.SetText(bytes);
    bool saved = form == "legacy" ? doc.SaveLegacy(output) : doc.SaveEncoded(output);
    if (!saved) return Fail(kExitFailure, std::string("cannot write ") + output);
    return 0;
}
