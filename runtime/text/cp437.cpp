/*
 * Converts between CP437 bytes, Unicode characters and UTF-8, and raises CP437 text to upper case.
 * One glyph table, indexed by byte, drives the outward direction; the reverse map is built from it
 * on first use, with some look-alike characters added. Whole strings go through the
 * single-character coders: utf8ToCp437 decodes one character at a time and looks up its byte,
 * while cp437ToUtf8 looks up the glyph and encodes it. U+FFFD is the decoder's mark for bad input,
 * and the string conversion turns it into '?'.
 */
#include "runtime/text/cp437.h"

#include <array>
#include <unordered_map>

namespace rt {
namespace {

// The position in the table is the byte value, so entries must not be moved or dropped. Byte 0
// shares the blank U+0020 with byte 0x20.
constexpr std::array<char32_t, 256> kGlyphs = {
    // 0x00
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    // 0x10
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20 to 0x7E are ASCII; 0x7F is the house
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x2302,
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // 0xF0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

const std::unordered_map<char32_t, std::uint8_t>& reverseMap() {
    // The map is allocated once and never freed, so it remains usable by code that runs while
    // static objects are being destroyed.
    static const auto* map = [] {
        auto* m = new std::unordered_map<char32_t, std::uint8_t>();
        // Byte 0 is left out because its glyph, the blank, belongs to byte 0x20. Counting down
        // lets the lowest byte win if two bytes share a glyph. The look-alikes added afterwards
        // work one way only: U+03B2 becomes 0xE1, which converts back as U+00DF.
        for (int c = 255; c >= 1; --c) (*m)[kGlyphs[c]] = static_cast<std::uint8_t>(c);
        // Characters that commonly stand for a glyph of the set.
        (*m)[0x03B2] = 0xE1;  // Greek beta drawn as sharp s
        (*m)[0x00B5] = 0xE6;  // micro sign
        (*m)[0x2211] = 0xE4;  // n-ary summation as Sigma
        (*m)[0x2126] = 0xEA;  // ohm sign as Omega
        (*m)[0x2205] = 0xED;  // empty set as phi
        (*m)[0x2208] = 0xEE;  // element of as epsilon
        (*m)[0x00F0] = 0xEB;  // eth drawn as delta
        return m;
    }();
    return *map;
}

}  // namespace

char32_t cp437ToUnicode(std::uint8_t c) { return kGlyphs[c]; }

std::optional<std::uint8_t> unicodeToCp437(char32_t u) {
    // ASCII controls keep their own value here, while the pictures drawn for those bytes come from
    // the map: U+000A gives 0x0A, and so does U+25D9.
    if (u < 0x20 || (u >= 0x20 && u < 0x7F)) return static_cast<std::uint8_t>(u);
    const auto& m = reverseMap();
    auto it = m.find(u);
    if (it == m.end()) return std::nullopt;
    return it->second;
}

// The lead byte sets the length, the first payload bits and the smallest value allowed for that
// length. Each following byte adds six bits: E2 98 BA gives 0x2, then 0x98, then 0x263A. An empty
// input leaves out untouched.
std::size_t decodeUtf8(std::string_view s, char32_t& out) {
    if (s.empty()) return 0;
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(0);
    if (c < 0x80) {
        out = c;
        return 1;
    }
    std::size_t len;
    char32_t u;
    char32_t min;
    if ((c & 0xE0) == 0xC0) {
        len = 2, u = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, u = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, u = c & 0x07, min = 0x10000;
    } else {
        out = 0xFFFD;
        return 1;
    }
    // A sequence cut off by the end of the text consumes one byte, as every error here does, so
    // decoding resumes at the very next byte. A lone E2 98 therefore yields two U+FFFD.
    if (s.size() < len) {
        out = 0xFFFD;
        return 1;
    }
    for (std::size_t i = 1; i < len; ++i) {
        if ((b(i) & 0xC0) != 0x80) {
            out = 0xFFFD;
            return 1;
        }
        u = (u << 6) | (b(i) & 0x3F);
    }
    // Rejects overlong forms (C0 80 would decode to 0, below the minimum 0x80), values past the
    // end of Unicode and the surrogates, which UTF-8 may not carry.
    if (u < min || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
        out = 0xFFFD;
        return 1;
    }
    out = u;
    return len;
}

// The caller provides room for four bytes and a valid code point, as neither is checked here. No
// closing zero is written; the returned pointer marks the end, and appendUtf8 derives the length
// from it.
char* encodeUtf8(char* out, char32_t u) {
    if (u < 0x80) {
        *out++ = static_cast<char>(u);
    } else if (u < 0x800) {
        *out++ = static_cast<char>(0xC0 | (u >> 6));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (u >> 12));
        *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (u >> 18));
        *out++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

void appendUtf8(std::string& out, char32_t u) {
    char buf[4];
    out.append(buf, static_cast<std::size_t>(encodeUtf8(buf, u) - buf));
}

std::string cp437ToUtf8(std::string_view cp437, bool controls) {
    std::string out;
    // Only an estimate: accented letters take two bytes and box-drawing lines three, so the string
    // may still grow.
    out.reserve(cp437.size() + cp437.size() / 2);
    for (char ch : cp437) {
        auto c = static_cast<std::uint8_t>(ch);
        if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else if (controls && (c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D)) {
            out += ch;
        } else {
            appendUtf8(out, kGlyphs[c]);
        }
    }
    return out;
}

bool utf8ToCp437(std::string_view utf8, std::string& out) {
    // The output is cleared before the input is read, so utf8 must not be a view into out.
    out.clear();
    out.reserve(utf8.size());
    bool ok = true;
    while (!utf8.empty()) {
        char32_t u;
        // The text is not empty here, so at least one byte is consumed and the loop ends. "a€b"
        // gives "a?b" and false, since the set has no euro sign.
        std::size_t n = decodeUtf8(utf8, u);
        utf8.remove_prefix(n);
        auto c = (u == 0xFFFD) ? std::nullopt : unicodeToCp437(u);
        if (c) {
            out += static_cast<char>(*c);
        } else {
            out += '?';
            ok = false;
        }
    }
    return ok;
}

std::string utf8ToCp437(std::string_view utf8) {
    std::string out;
    (void)utf8ToCp437(utf8, out);
    return out;
}

// Each byte maps to exactly one byte, so the string form keeps its length. Bytes without a case
// here, such as the Greek letters and line drawing, come back unchanged.
std::uint8_t cp437Upper(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 'A');
    switch (c) {
        case 0x81: return 0x9A;  // ü Ü
        case 0x82: return 0x90;  // é É
        case 0x84: return 0x8E;  // ä Ä
        case 0x86: return 0x8F;  // å Å
        case 0x87: return 0x80;  // ç Ç
        case 0x91: return 0x92;  // æ Æ
        case 0x94: return 0x99;  // ö Ö
        case 0xA4: return 0xA5;  // ñ Ñ
        case 0x83: case 0x85: case 0xA0: return 'A';  // â à á
        case 0x88: case 0x89: case 0x8A: return 'E';  // ê ë è
        case 0x8B: case 0x8C: case 0x8D: case 0xA1: return 'I';  // ï î ì í
        case 0x93: case 0x95: case 0xA2: return 'O';  // ô ò ó
        case 0x96: case 0x97: case 0xA3: return 'U';  // û ù ú
        case 0x98: return 'Y';  // ÿ
        default: return c;
    }
}

std::string cp437Upper(std::string_view s) {
    std::string out(s);
    for (auto& ch : out) ch = static_cast<char>(cp437Upper(static_cast<std::uint8_t>(ch)));
    return out;
}

}  // namespace rt
