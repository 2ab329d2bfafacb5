// A window's face: binding, showing, closing, enabling and selecting its controls.
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include "runtime/screen/window_impl.h"

namespace rt {

Window::Window(const WindowDecl& decl) : impl_(std::make_unique<Impl>(decl)) {
    impl_->build();
    // A row or column of 0 in the declaration means centred, counted from 1: 10 rows on a 25-row
    // screen start at (25 - 10) / 2 + 1 = 8. A window larger than the screen starts at 1.
    impl_->top = decl.row ? decl.row : std::max(1, (screenRows() - decl.rows) / 2 + 1);
    impl_->left = decl.col ? decl.col : std::max(1, (screenCols() - decl.cols) / 2 + 1);
}

Window::~Window() {
    close();
}

// nextBind moves forward past controls that hold no variable and never back, so the calls must
// come in the order of the control numbers, whatever the order of the elements in the declaration.
void Window::bindText(char32_t* text, std::size_t length) {
    Impl& m = *impl_;
    while (m.nextBind < m.controls.size() && !m.controls[m.nextBind].bindable()) ++m.nextBind;
    if (m.nextBind >= m.controls.size()) throw std::logic_error("more variables than fields");
    Control& c = m.controls[m.nextBind++];
    c.text = text;
    c.length = length;
    // A field whose picture gave no width shows the whole variable; a text box is drawn with its
    // element's columns instead.
    if (c.width == 0 && c.el->kind != ElementKind::kTextBox) c.width = static_cast<int>(length);
}

// The template bind() passes lambdas that hold a reference to the variable, so the variable must
// outlive the window.
void Window::bindNumber(std::function<long long()> get, std::function<void(long long)> set) {
    Impl& m = *impl_;
    while (m.nextBind < m.controls.size() && !m.controls[m.nextBind].bindable()) ++m.nextBind;
    if (m.nextBind >= m.controls.size()) throw std::logic_error("more variables than fields");
    Control& c = m.controls[m.nextBind++];
    c.get = std::move(get);
    c.set = std::move(set);
}

void Window::bind(RowQueue& queue) {
    Impl& m = *impl_;
    while (m.nextBind < m.controls.size() && !m.controls[m.nextBind].bindable()) ++m.nextBind;
    if (m.nextBind >= m.controls.size()) throw std::logic_error("more variables than fields");
    Control& c = m.controls[m.nextBind++];
    c.queue = &queue;
    c.list.queue_ = &queue;
}

void Window::attachMenu(const MenuDecl& menu) {
    impl_->menu = &menu;
    impl_->drawMenuBar(-1);
    if (impl_->shown) refresh();
}

void Window::show() {
    Impl& m = *impl_;
    // Saving happens once per opening: a second show() while the window is open would otherwise
    // save the window's own cells as its background.
    if (!m.shown) {
        m.under = saveRect(m.top, m.left, m.decl.rows, m.decl.cols);
        m.bottomRow = saveRect(screenRows(), 1, 1, screenCols());
        m.statusBefore = statusLine();
        // If another window has a status text up, the base is the row from before that text, so
        // clearing the line does not bring that text back.
        m.statusBase = m.statusBefore.shown ? m.statusBefore.base : m.bottomRow;
        m.shown = true;
    }
    m.drawStatic();
    m.drawMenuBar(-1);
    display();
}

void Window::close() {
    Impl& m = *impl_;
    if (!m.shown) return;
    // Windows must close in the reverse order of showing, since each puts back the cells it found.
    // The shared status record goes back too, so that it matches the bottom row again.
    if (m.hasStatus || statusLine().shown != m.statusBefore.shown) restoreRect(m.bottomRow);
    statusLine() = m.statusBefore;
    restoreRect(m.under);
    m.shown = false;
    hideCursor();
    refresh();
}

bool Window::shown() const {
    return impl_->shown;
}
int Window::selected() const {
    return impl_->selected;
}
bool Window::checkAllRunning() const {
    return impl_->checkAll;
}
int Window::row() const {
    return impl_->top;
}
int Window::col() const {
    return impl_->left;
}

void Window::Impl::drawControls(int first, int last) {
    if (!shown) return;
    // A last below first means first alone: (3, 0) draws control 3.
    if (first == 0 && last == 0) {
        first = 1;
        last = count();
    }
    if (last < first) last = first;
    // Where two controls share cells, the enabled one stands on top.
    for (bool enabled : {false, true}) {
        for (const Prompt& p : prompts)
            if (p.target >= first && p.target <= last && ctl(p.target).enabled == enabled)
                drawPrompt(p);
        for (int n = std::max(1, first); n <= std::min(last, count()); ++n)
            if (ctl(n).enabled == enabled) drawControl(ctl(n));
    }
}

void Window::display(int first, int last) {
    if (!impl_->shown) return;
    impl_->drawControls(first, last);
    refresh();
}

void Window::enable(int first, int last) {
    for (int n = first; n <= std::max(first, last); ++n) impl_->ctl(n).enabled = true;
    display(first, std::max(first, last));
}

void Window::disable(int first, int last) {
    for (int n = first; n <= std::max(first, last); ++n) impl_->ctl(n).enabled = false;
    display(first, std::max(first, last));
}

bool Window::enabled(int n) const {
    return impl_->ctl(n).enabled;
}

void Window::select(int n) {
    Impl& m = *impl_;
    if (n == 0) {
        // The check-all pass from the selected control on; with nothing left
        // to check it is over at once.
        int from = std::max(1, m.selected);
        // The scan includes the control selected so far: from 3, with 3 and 4 not checked() and 5
        // checked(), it stops at 5.
        m.selected = 0;
        for (int i = from; i <= m.count(); ++i)
            if (m.ctl(i).checked()) {
                m.selected = i;
                break;
            }
        m.checkAll = m.selected != 0;
        return;
    }
    m.ctl(n);  // a number out of range throws
    m.checkAll = false;
    m.selected = n;
    // Lets go of the edit in progress: drawControl() then shows the bound value instead of
    // edit.buf.
    m.edit.control = 0;
}

void Window::startCheckAll() {
    // select(0) scans from the selected control on, so the first must be selected before it.
    select(1);
    select(0);
}

int Window::lastField() const {
    return impl_->count();
}
ElementKind Window::kind(int n) const {
    return impl_->ctl(n).el->kind;
}
void Window::setImmediate(int n, bool on) {
    impl_->ctl(n).immediate = on;
}
void Window::addAlertKey(int key) {
    impl_->alerts.insert(key);
}
void Window::removeAlertKey(int key) {
    impl_->alerts.erase(key);
}
void Window::setEscButton(int n) {
    impl_->escButton = n;
}
int Window::fieldRow(int n) const {
    return impl_->scrRow(impl_->ctl(n).el->row);
}
int Window::fieldCol(int n) const {
    return impl_->scrCol(impl_->ctl(n).el->col);
}

ListField& Window::list(int n) {
    Control& c = impl_->ctl(n);
    if (c.el->kind != ElementKind::kList) throw std::logic_error("not a list");
    return c.list;
}

}  // namespace rt
