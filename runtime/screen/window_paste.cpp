// A paste: text for the field that has the cursor, typed into it character by
// character as far as it fits; in the text box its line ends are line breaks. It never completes the field, so no part of it
// reaches another control.
#include <optional>
#include <string>
#include <string_view>

#include "runtime/screen/input_decoder.h"
#include "runtime/screen/window_impl.h"
#include "runtime/text/cp437.h"

namespace rt {

std::optional<int> Window::Impl::paste(const std::string& text) {
    if (selected < 1) return std::nullopt;
    Control& c = ctl(selected);
    ElementKind kind = c.el->kind;
    if (kind != ElementKind::kEntry && kind != ElementKind::kTextBox) return std::nullopt;
    if (edit.control != c.number) beginEdit(c.number);
    std::string_view rest = text;
    if (kind == ElementKind::kEntry) {
        // A one-line field takes the paste up to its first line end.
        rest = rest.substr(0, rest.find('\n'));
    }
    bool pattern = !c.mask.empty();
    std::optional<int> result;
    while (!rest.empty()) {
        char32_t u;
        std::size_t len = decodeUtf8(rest, u);
        std::string_view one = rest.substr(0, len);
        rest.remove_prefix(len);
        auto before = edit.buf;
        std::size_t cursor = edit.cursor;
        if (one == "\n") {
            // A line end is a line break of the memo in the text box.
            breakTextBox(c);
            if (edit.buf == before && edit.cursor == cursor) break;
            continue;
        }
        // A pattern takes only the digits; its own characters are in place.
        if (pattern && !(one.size() == 1 && one[0] >= '0' && one[0] <= '9')) continue;
        Decoded d = decodeInput(one, true);
        if (d.kind != Decoded::kKey) continue;  // a character no field can hold
        std::optional<int> r =
            kind == ElementKind::kEntry ? editEntry(c, d.key) : editTextBox(c, d.key);
        if (r) result = r;
        // The field is full (its edit beeped once): the rest is cut. A
        // cluster that did not fit whole went with it.
        if (edit.refused || (edit.buf == before && edit.cursor == cursor)) break;
    }
    return result;
}

}  // namespace rt
