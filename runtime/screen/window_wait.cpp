// The accept wait: the keys that move between controls and end the wait.
#include <algorithm>
#include <optional>

#include "runtime/screen/accept.h"
#include "runtime/screen/input_queue.h"
#include "runtime/screen/key_help.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/window_impl.h"

namespace rt {

int Window::Impl::nextSelectable(int from, int step) const {
    int n = count();
    if (n == 0) return 0;
    int i = from;
    for (int k = 0; k < n; ++k) {
        i += step;
        if (i > n) i = 1;
        if (i < 1) i = n;
        if (ctl(i).selectable()) return i;
    }
    return 0;
}

// Completes the selected control: stores its edit, moves the selection and
// ends the wait on it with `key`.
std::optional<int> Window::Impl::complete(int key, int step) {
    int n = selected;
    store(ctl(n));
    int next = nextSelectable(n, step);
    if (key == kEnterKey && next && ctl(next).el->kind == ElementKind::kButton) {
        for (const Control& c : controls)
            if (c.el->isDefault && c.enabled) next = c.number;
    }
    if (next) selected = next;
    setKeyCode(key);
    return n;
}

// Leaving the selected control for another (a click, a hot key): a control
// being edited is completed first, and the event is read again by the next
// wait, which then acts on the new control. The event is read again once, by
// this window's next wait, and only while the cursor is still on that
// control: a procedure that put the cursor elsewhere when the first wait
// ended (a field that keeps it, an empty list that sends it to the locator)
// has chosen, and the event is dropped. So an event is never left for again
// and again without the terminal being read.
std::optional<int> Window::Impl::leaveFor(int target, const InputEvent& replay, int key) {
    int n = selected;
    bool edits =
        n >= 1 && n <= count() &&
        (ctl(n).el->kind == ElementKind::kEntry || ctl(n).el->kind == ElementKind::kTextBox ||
         ctl(n).el->kind == ElementKind::kGroup || ctl(n).el->kind == ElementKind::kList);
    if (!edits || n == target) return std::nullopt;
    store(ctl(n));
    selected = target;
    pushBackEvent(replay, Replay{this, target});
    setKeyCode(key);
    return n;
}

std::optional<int> Window::Impl::handleKey(int key) {
    // Shortcut keys of the menu choose from anywhere.
    if (menu) {
        for (std::size_t i = 0; i < menu->entries.size(); ++i)
            if (menu->entries[i].shortcut && menu->entries[i].shortcut == key) {
                if (selected >= 1) store(ctl(selected));
                setKeyCode(key);
                return -static_cast<int>(i + 1);
            }
        if (key == kF1Key + 9) return runMenu(0, std::nullopt);
        if (key > kAltKeyBase && key < kAltKeyBase + 256) {
            int h = 0;
            for (std::size_t i = 0; i < menu->entries.size(); ++i) {
                if (menu->entries[i].level != 0) continue;
                Label l = makeLabel(menu->entries[i].text, false);
                if (l.hot >= 0 && hotKeyOf(l) == key) return runMenu(h, std::nullopt);
                ++h;
            }
        }
    }
    if (alerts.count(key)) {
        if (selected >= 1) store(ctl(selected));
        setKeyCode(key);
        return selected;
    }
    if (key == kEscKey) {
        if (escButton && ctl(escButton).enabled) {
            setKeyCode(key);
            return escButton;
        }
        setKeyCode(key);
        return selected;
    }
    // Hot keys: a button is pressed, a prompt's control selected.
    if (key > kAltKeyBase && key < kAltKeyBase + 256) {
        for (const Control& c : controls)
            if (c.el->kind == ElementKind::kButton && c.hotKey == key && c.enabled) {
                InputEvent replay{InputEvent::kKey, key, 0, 0};
                if (auto r = leaveFor(c.number, replay, key)) return r;
                selected = c.number;
                setKeyCode(key);
                return c.number;
            }
        for (const Prompt& p : prompts)
            if (p.target && hotKeyOf(p.label) == key && ctl(p.target).selectable()) {
                InputEvent replay{InputEvent::kKey, kNoKey, 0, 0};
                if (auto r = leaveFor(p.target, replay, key)) return r;
                selected = p.target;
                beginEdit(selected);
                return std::nullopt;
            }
        return std::nullopt;
    }
    if (selected < 1) return std::nullopt;
    Control& c = ctl(selected);
    switch (c.el->kind) {
        case ElementKind::kEntry:
            switch (key) {
                case kEnterKey:
                case kTabKey:
                case kDownKey:
                    return complete(key, 1);
                case kShiftTabKey:
                case kUpKey:
                    return complete(key, -1);
                default:
                    return editEntry(c, key);
            }
        case ElementKind::kTextBox:
            switch (key) {
                case kEnterKey:
                case kTabKey:
                    return complete(key, 1);
                case kShiftTabKey:
                    return complete(key, -1);
                default:
                    return editTextBox(c, key);
            }
        case ElementKind::kGroup:
            switch (key) {
                case kEnterKey:
                case kTabKey:
                    return complete(key, 1);
                case kShiftTabKey:
                    return complete(key, -1);
                default:
                    return groupKey(c, key);
            }
        case ElementKind::kButton:
            switch (key) {
                case kEnterKey:
                case ' ':
                    setKeyCode(key);
                    return c.number;
                case kTabKey:
                case kDownKey:
                case kRightKey:
                    if (int n = nextSelectable(selected, 1)) selected = n;
                    beginEdit(selected);
                    return std::nullopt;
                case kShiftTabKey:
                case kUpKey:
                case kLeftKey:
                    if (int n = nextSelectable(selected, -1)) selected = n;
                    beginEdit(selected);
                    return std::nullopt;
                default:
                    return std::nullopt;
            }
        case ElementKind::kList:
            switch (key) {
                case kTabKey:
                    return complete(key, 1);
                case kShiftTabKey:
                    return complete(key, -1);
                case kUpKey:
                case kDownKey:
                case kPgUpKey:
                case kPgDnKey:
                case kHomeKey:
                case kEndKey:
                case kCtrlHomeKey:
                case kCtrlEndKey:
                case kCtrlPgUpKey:
                case kCtrlPgDnKey:
                case kEnterKey:
                case kInsertKey:
                case kDeleteKey:
                case kLeftKey:
                case kRightKey:
                case kMouseWheelUpKey:
                case kMouseWheelDownKey:
                case kMouseDoubleKey:
                    setKeyCode(key);
                    return c.number;
                default:
                    if (key == kChangeRequest || (key >= kF1Key && key < kF1Key + 12)) {
                        setKeyCode(key);
                        return c.number;
                    }
                    return std::nullopt;
            }
        default:
            return std::nullopt;
    }
}

namespace {

// No procedure may keep the waits from the terminal for ever, by queuing a
// key for every wait or starting the check-all pass again and again: past
// this many waits in a row that read nothing from the terminal, the queued
// events and the pass are dropped and the wait reads the terminal.
constexpr int kWaitsWithoutInput = 1000;
unsigned long readsSeen = 0;
int waitsWithoutInput = 0;

}  // namespace

void Window::setWatch(Watch watch) {
    impl_->watch = std::move(watch);
}

void Window::setStatusNote(std::string text) {
    impl_->statusNote = std::move(text);
    impl_->drawStatus();
}

int Window::accept() {
    Impl& m = *impl_;
    if (!m.shown) show();
    if (terminalReads() != readsSeen) {
        readsSeen = terminalReads();
        waitsWithoutInput = 0;
    }
    if (++waitsWithoutInput > kWaitsWithoutInput) {
        clearQueuedEvents();
        m.checkAll = false;
        waitsWithoutInput = 0;
    }
    if (m.checkAll) {
        int n = m.selected;
        Control& c = m.ctl(n);
        if (m.check(c)) {
            int next = 0;
            for (int i = n + 1; i <= m.count(); ++i)
                if (m.ctl(i).checked()) {
                    next = i;
                    break;
                }
            m.selected = next;
            m.checkAll = next != 0;
            setKeyCode(0);
            return n;
        }
        // The check failed: the user corrects the field, told what it needs.
        m.checkAll = false;
        m.needShown = n;
        terminal().beep();
    }
    if (m.selected < 1 || m.selected > m.count() || !m.ctl(m.selected).selectable())
        m.selected = m.nextSelectable(m.selected < 1 ? 0 : m.selected - 1, 1);
    if (m.selected) m.beginEdit(m.selected);
    int shownSel = -1;
    for (;;) {
        if (shownSel != m.selected) {
            // The prompts and controls show which one is selected. The
            // status line lies outside the window, so the selected control
            // as just drawn stands.
            m.drawControls(0, 0);
            m.drawStatus();
            shownSel = m.selected;
        } else if (m.selected) {
            m.drawControl(m.ctl(m.selected));
        }
        m.placeEditCursor();
        refresh();
        Replay replay;
        InputEvent e;
        if (m.watch.check) {
            terminal().watchDescriptor(m.watch.descriptor);
            e = nextEvent(&replay, std::max(1, m.watch.periodMs));
            terminal().watchDescriptor(-1);
        } else {
            e = nextEvent(&replay);
        }
        if (replay.owner && (replay.owner != &m || replay.target != m.selected))
            continue;
        std::optional<int> r;
        if (e.kind == InputEvent::kNone && m.watch.check) {
            if (m.watch.check()) {
                r = m.selected;
                if (m.selected >= 1) {
                    Control& c = m.ctl(m.selected);
                    if (c.el->kind == ElementKind::kEntry || c.el->kind == ElementKind::kTextBox) {
                        m.store(c);
                        m.edit.keepCursor = true;
                    }
                }
                setKeyCode(kDataChanged);
            } else {
                m.drawStatus();
                refresh();
                continue;
            }
        } else if (e.kind == InputEvent::kKey) {
            if (e.key == kNoKey) continue;
            // F1 shows the window's keys over it and leaves it as it was.
            if (e.key == kF1Key && !m.decl.keys.empty()) {
                showKeyHelp(m.decl.keys);
                continue;
            }
            r = m.handleKey(translateKey(e.key));
        } else if (e.kind == InputEvent::kMouse) {
            r = m.handleMouse(e);
        } else if (e.kind == InputEvent::kPaste) {
            r = m.paste(e.text);
        } else if (e.kind == InputEvent::kResize) {
            refresh();
        }
        if (r) {
            int n = *r;
            if (n >= 1) m.edit.keepCursor = m.edit.keepCursor && m.edit.control == n;
            m.drawControls(0, 0);
            m.drawStatus();
            hideCursor();
            refresh();
            return n;
        }
        if (m.selected && m.edit.control != m.selected) m.beginEdit(m.selected);
    }
}

}  // namespace rt
