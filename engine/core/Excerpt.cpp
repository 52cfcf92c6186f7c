/*
 * Walks the text once from the front, copying printable characters and escaping the rest, until
 * the text or the character budget runs out. PrintableSequence measures a non-ASCII character; its
 * 0 sends a single byte to the hex escape, and the walk resumes at the very next byte.
 */
#include "engine/core/Excerpt.h"

#include <fmt/format.h>

namespace engine {

namespace {

// The length of the UTF-8 sequence at the start of text that encodes one printable character, or
// 0 where the bytes are not one (invalid, overlong, a surrogate, or a C1 control).
size_t PrintableSequence(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const size_t length = (lead & 0xE0) == 0xC0   ? 2
                          : (lead & 0xF0) == 0xE0 ? 3
                          : (lead & 0xF8) == 0xF0 ? 4
                                                  : 0;
    if (length == 0 || text.size() < length) {
        return 0;
    }
    // Keeps the lead byte's payload bits: for length 2 the mask is 0x1F, so 0xC3 0xA9 gives 3,
    // then 3 << 6 | 0x29 = 0xE9.
    char32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length: a smaller code would fit a shorter sequence, so 0xC0 0x80, which decodes
    // to 0, is refused.
    constexpr char32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = code >= SHORTEST[length] && code <= 0x10FFFF
                       && (code < 0xD800 || code > 0xDFFF) && code >= 0xA0;
    return valid ? length : 0;
}

} // namespace

std::string Excerpt(std::string_view text, size_t maxCharacters) {
    std::string out;
    size_t characters = 0;
    size_t at = 0;
    for (; at < text.size() && characters < maxCharacters; ++characters) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c == '\\' ? "\\\\" : std::string(1, c);
            ++at;
        } else if (c == '\n' || c == '\t' || c == '\r') {
            out += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
            ++at;
        } else if (const size_t length = byte >= 0x80 ? PrintableSequence(text.substr(at)) : 0;
                   length > 0) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            // Counts as one character against the limit though it adds four to the output.
            out += fmt::format("\\x{:02x}", byte);
            ++at;
        }
    }
    if (at < text.size()) {
        out += "...";
    }
    return out;
}

} // namespace engine
