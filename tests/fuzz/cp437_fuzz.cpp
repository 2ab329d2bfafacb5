// UTF-8 to CP437 over arbitrary bytes: what converts cleanly comes back from
// CP437 as the same UTF-8, and every CP437 text survives the trip out and in.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/text/cp437.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string out;
    bool ok = rt::utf8ToCp437(in, out);
    check(out.size() <= in.size());
    if (ok) {
        // Byte 0 shows as a blank, so it comes back as one.
        std::string shown = out;
        for (char& c : shown)
            if (c == '\0') c = ' ';
        check(rt::utf8ToCp437(rt::cp437ToUtf8(out, true)) == shown);
    }

    // Taken as CP437, the same bytes go out as glyphs and come back whole.
    std::string expected(in);
    for (char& c : expected)
        if (c == '\0') c = ' ';
    std::string round;
    check(rt::utf8ToCp437(rt::cp437ToUtf8(in), round));
    check(round == expected);
    return 0;
}
