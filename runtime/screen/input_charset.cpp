/*
 * Converts terminal bytes to UTF-8 through iconv, piece by piece, with an unfinished character
 * kept in pending_ between calls. inputIsUtf8 tells by name which sets need no conversion.
 */
#include "runtime/screen/input_charset.h"

#include <cerrno>
#include <cstring>

namespace rt {

CharsetToUtf8::CharsetToUtf8(const char* charset)
    : cd_(iconv_open("UTF-8", charset ? charset : "")) {}

CharsetToUtf8::~CharsetToUtf8() {
    if (ok()) iconv_close(cd_);
}

std::string CharsetToUtf8::convert(std::string_view bytes) {
    pending_.append(bytes);
    std::string out;
    if (!ok()) {
        pending_.clear();
        return out;
    }
    char* in = pending_.data();
    std::size_t inLeft = pending_.size();
    char buf[1024];
    while (inLeft > 0) {
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        std::size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
        out.append(buf, static_cast<std::size_t>(o - buf));
        if (r != static_cast<std::size_t>(-1)) continue;
        // buf is full but already appended to out, so the next round goes on from in.
        if (errno == E2BIG) continue;
        if (errno == EINVAL) break;  // cut off: the rest comes with the next bytes
        // EILSEQ: no character of the set.
        ++in;
        --inLeft;
        // Back to the initial shift state, so that the dropped byte does not affect what follows.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    // With 5 bytes pending and 2 unread, the first 3 go.
    pending_.erase(0, pending_.size() - inLeft);
    return out;
}

bool inputIsUtf8(const char* charset) {
    if (!charset || !*charset) return true;
    for (const char* s : {"UTF-8", "utf8", "ANSI_X3.4-1968", "ASCII", "US-ASCII"})
        if (std::strcmp(charset, s) == 0) return true;
    return false;
}

}  // namespace rt
