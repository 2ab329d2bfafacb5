// Option groups: the chosen radio button and the keys that move it.
#include <string>
#include <string_view>

#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/window_impl.h"
#include "runtime/text/strings.h"

namespace rt {

int Window::Impl::groupChoice(const Control& c) const {
    if (c.get) return static_cast<int>(c.get()) - 1;
    if (!c.text) return -1;
    std::u32string_view v(c.text, c.length);
    for (std::size_t i = 0; i < c.radioLabels.size(); ++i)
        if (compareBlankPadded(v, trimRight(c.radioLabels[i].text)) == 0)
            return static_cast<int>(i);
    return -1;
}

void Window::Impl::setGroupChoice(Control& c, int index) {
    if (index < 0 || index >= static_cast<int>(c.radios.size())) return;
    // The bound number counts from 1: index 0 is stored as 1, and a stored 0 reads back as -1,
    // nothing chosen.
    if (c.set) c.set(index + 1);
    if (c.text) {
        assignChars(c.text, c.length, trimRight(c.radioLabels[index].text));
    }
}

std::optional<int> Window::Impl::groupKey(Control& c, int key) {
    int n = static_cast<int>(c.radios.size());
    if (n == 0) return std::nullopt;
    bool arrow = key == kLeftKey || key == kUpKey || key == kRightKey || key == kDownKey;
    if (arrow && groupChoice(c) < 0) {
        // With nothing chosen yet, the first arrow chooses the radio under
        // the cursor.
        setGroupChoice(c, edit.groupCursor);
        return std::nullopt;
    }
    switch (key) {
        case kLeftKey:
        case kUpKey:
            // Adding n - 1 steps back without a negative remainder: with 3 radios, 0 goes to 2.
            edit.groupCursor = (edit.groupCursor + n - 1) % n;
            setGroupChoice(c, edit.groupCursor);
            return std::nullopt;
        case kRightKey:
        case kDownKey:
            edit.groupCursor = (edit.groupCursor + 1) % n;
            setGroupChoice(c, edit.groupCursor);
            return std::nullopt;
        case ' ':
            // Unlike the arrows, a space hands the control's number to the caller.
            setGroupChoice(c, edit.groupCursor);
            setKeyCode(key);
            return c.number;
        default:
            return std::nullopt;
    }
}

}  // namespace rt
