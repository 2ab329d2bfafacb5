// Pictures over arbitrary values and arbitrary pictures: laying out never
// fails, a known picture always gives its width, and laying out what was
// taken back out of a laid-out text gives that text again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/text/picture.h"
#include "runtime/text/width.h"

namespace {

const char* const kPictures[] = {
    "P(###) ###-####P",
    "p(###) ###-####p",
    "p(###) ###-####pb",
    "P#####-####P",
    "s30",
    "s2",
    "n3",
    "n6",
    "d1",
    "t1",
};

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    std::uint8_t pick = data[0];
    std::string picture;
    std::string_view value = in;
    if (pick < 0xF0) {
        picture = kPictures[pick % (sizeof kPictures / sizeof *kPictures)];
    } else {
        // The picture itself from the input, up to its first NUL.
        std::size_t nul = in.find('\0');
        picture = std::string(in.substr(0, nul));
        value = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);
        // Pictures are the program's own constant texts, printable ASCII.
        for (char c : picture)
            if (c < 0x20 || c > 0x7E) return 0;
    }
    std::size_t width = rt::pictureWidth(picture);
    std::string shown = rt::formatPicture(value, picture);
    std::string back = rt::deformatPicture(value, picture);
    std::string mask = rt::pictureMask(picture);
    if (width == 0) return 0;
    // The width is in cells: a value's letters are UTF-8 (a byte that is
    // not shows as U+FFFD), a wide one takes two cells and a control none.
    check(rt::cellsOfUtf8(shown) == width);
    check(mask.empty() || mask.size() == width);
    bool overflow = shown.find_first_not_of('#') == std::string::npos;
    // A pattern typed in part shows as typed and is never stored (the form
    // stops Ok on it), so only a complete text must come back the same.
    const bool partial = !rt::patternComplete(shown, picture, picture == "P#####-####P" ? 5 : 0);
    if ((!overflow || (picture[0] | 0x20) != 'n') && !partial) {
        std::string again = rt::formatPicture(rt::deformatPicture(shown, picture), picture);
        check(again == shown);
    }
    return 0;
}
