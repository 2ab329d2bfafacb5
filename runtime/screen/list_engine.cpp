#include "runtime/screen/list_engine.h"

#include <algorithm>
#include <coroutine>
#include <cstddef>
#include <new>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "runtime/text/strings.h"

namespace rt {
namespace {

// The frames of finished flows, kept for the next flow of the same size: a
// step starts a flow for every row it reads, and the program runs one flow
// at a time, so a few frames of each size serve every step without the heap.
class FramePool {
  public:
    FramePool() = default;
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;
    void* take(std::size_t size) {
        for (Bucket& b : buckets_)
            if (b.size == size && b.count > 0) return b.frames[--b.count];
        return ::operator new(size);
    }
    void give(void* frame, std::size_t size) noexcept {
        for (Bucket& b : buckets_) {
            if (b.size == 0) b.size = size;
            if (b.size != size) continue;
            if (b.count < kFrames) {
                b.frames[b.count++] = frame;
                return;
            }
            break;
        }
        ::operator delete(frame);
    }

  private:
    static constexpr std::size_t kFrames = 8;
    struct Bucket {
        std::size_t size = 0;  // 0: not yet taken by a size
        std::size_t count = 0;
        void* frames[kFrames] = {};
    };
    Bucket buckets_[16];
};

// Never destroyed, so that a flow ended during the program's exit still
// finds it.
FramePool& framePool() {
    static FramePool& pool = *new FramePool;
    return pool;
}

// The engine's work is written as straight-line code that stops at every
// question for the browse. A Flow is a coroutine that yields events; a flow
// may await another (reading one record is a flow of its own), and step()
// always resumes the innermost one.
class Flow {
  public:
    struct promise_type {
        ListEvent value = ListEvent::kNothingToDo;
        bool yielded = false;
        std::coroutine_handle<promise_type> child, parent;
        std::exception_ptr error;

        static void* operator new(std::size_t size) { return framePool().take(size); }
        static void operator delete(void* frame, std::size_t size) noexcept {
            framePool().give(frame, size);
        }

        Flow get_return_object() {
            return Flow(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(ListEvent e) {
            value = e;
            yielded = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Flow() = default;
    explicit Flow(Handle h) : h_(h) {}
    Flow(Flow&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Flow& operator=(Flow&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Flow() {
        if (h_) h_.destroy();
    }

    // Awaiting a flow runs it to its end; its events go out through step().
    bool await_ready() const noexcept { return false; }
    void await_suspend(Handle parent) noexcept {
        parent.promise().child = h_;
        h_.promise().parent = parent;
    }
    void await_resume() {
        if (h_.promise().error) std::rethrow_exception(h_.promise().error);
    }

    explicit operator bool() const { return static_cast<bool>(h_); }

    // Runs until the next event; nullopt when the whole flow has ended.
    std::optional<ListEvent> resume() {
        for (;;) {
            Handle leaf = h_;
            while (leaf.promise().child) leaf = leaf.promise().child;
            if (leaf.done()) {
                // A finished child hands control back to its parent.
                Handle parent = leaf.promise().parent;
                if (!parent) {
                    if (leaf.promise().error) std::rethrow_exception(leaf.promise().error);
                    return std::nullopt;
                }
                parent.promise().child = {};
                continue;
            }
            leaf.promise().yielded = false;
            leaf.resume();
            if (leaf.promise().yielded) return leaf.promise().value;
            if (leaf.done() && !leaf.promise().parent && leaf.promise().error)
                std::rethrow_exception(leaf.promise().error);
        }
    }

  private:
    Handle h_;
};

struct Row {
    std::string position;
    std::string text;
};

bool isNavigationKey(int key) {
    switch (key) {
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
        case kLeftKey:
        case kRightKey:
        case kMouseWheelUpKey:
        case kMouseWheelDownKey:
        case kMouseLeftKey:
            return true;
        default:
            return false;
    }
}

// A locator's text without the blanks that pad it to its field.
std::string_view unpadded(std::string_view s) {
    std::size_t n = s.find_last_not_of(' ');
    return n == std::string_view::npos ? std::string_view() : s.substr(0, n + 1);
}

// How often a list looks whether another station changed its file, when
// nothing wakes it sooner.
constexpr int kWatchPeriodMs = 500;

// Keys on a list that act on its highlighted record.
bool isRecordKey(int key) {
    return key == kEnterKey || key == kDeleteKey || key == kMouseDoubleKey || key == kChangeRequest;
}

}  // namespace

struct ListEngine::Impl {
    Window& window;
    ListCursor& cursor;
    std::string& rowBuffer;

    int listField = 0, locatorField = 0;
    ListModes modes;
    bool started = false;
    Flow flow;

    std::vector<std::string> headings;
    std::vector<Row> page;  // the visible page, top to bottom
    std::size_t hi = 0;     // the highlighted row of the page
    std::string typed;      // what the locator holds between waits
    std::string locatedAt;  // the locator text the list was last positioned at
    int field = 0;
    bool askEmpty = false;  // a read left the list empty: ask the browse once
    // The empty page was read from the top of the list. The first read from
    // the top proves nothing: it may begin at a caller's value (the lookups).
    bool emptyFromTop = false;
    bool firstRead = true;
    // A click on a row that first ended the locator's wait comes again as the
    // next wait, after the locator's leaving has perhaps read the page anew:
    // the page as the user saw it names the record the click was aimed at,
    // for that click and the double click that follows it on the same row.
    std::vector<std::string> aimed;
    enum class Aim { kNone, kClick, kDouble } aim = Aim::kNone;
    std::size_t aimedEntry = 0;  // the entry of the replayed click

    Impl(Window& w, ListCursor& c, std::string& r) : window(w), cursor(c), rowBuffer(r) {}

    ListField& list() { return window.list(listField); }
    std::size_t pageRows() const {
        return static_cast<std::size_t>(std::max(1, window.list(listField).pageRows()));
    }
    std::size_t width() const {
        RowQueue* q = window.list(listField).queue();
        return q ? q->width() : rowBuffer.size();
    }

    Flow run();
    Flow readOne(bool forward, const std::string* skip, std::optional<Row>& out);
    Flow readRows(bool forward, std::size_t n, const std::string* skip, std::vector<Row>& out);
    Flow fillFromFirst();
    Flow fillFromLast();
    Flow fillAt(bool located, const std::string& anchor, std::size_t rowsBefore, bool& found);
    Flow locate();
    Flow refresh(std::string formPosition);
    Flow scroll(bool forward, std::size_t n, std::size_t& got);
    Flow navigate(int key);
    Flow aimAt(bool& hit);

    void setPage(std::vector<Row> rows, std::size_t highlight) {
        page = std::move(rows);
        hi = page.empty() ? 0 : std::min(highlight, page.size() - 1);
        askEmpty = page.empty();
        emptyFromTop = false;
    }
    void loadHighlighted() {
        if (page.empty() || !modes.loadHighlighted) return;
        if (!cursor.reset(page[hi].position)) return;
        cursor.readAhead(1);
        (void)cursor.next();
    }
    // The queue shows the heading rows and the page; the list highlights.
    void showPage() {
        RowQueue* q = list().queue();
        if (!q) throw std::logic_error("the list field is not bound to a row queue");
        q->clear();
        for (const std::string& h : headings) q->append(h);
        // Each row was cut and padded to the queue's width as it was read.
        for (const Row& r : page) q->appendFitted(r.text);
        list().setTop(headings.size() + 1);
        list().setHighlight(page.empty() ? 0 : headings.size() + 1 + hi);
    }
};

Flow ListEngine::Impl::readOne(bool forward, const std::string* skip, std::optional<Row>& out) {
    out.reset();
    for (;;) {
        if (!(forward ? cursor.next() : cursor.previous())) co_return;
        if (!skip || cursor.position() != *skip) break;
    }
    if (modes.checkRecords) {
        co_yield ListEvent::kCheckRecord;
        if (cursor.rejected()) co_return;
    }
    Row r{cursor.position(), {}};
    rowBuffer.assign(width(), ' ');
    co_yield ListEvent::kFormRow;
    r.text = padCut(rowBuffer, width());
    out = std::move(r);
}

// Reads up to n rows on from the cursor's place; the first read passes over
// the record at `skip` (the one the cursor was reset on).
Flow ListEngine::Impl::readRows(bool forward, std::size_t n, const std::string* skip,
                                std::vector<Row>& out) {
    out.clear();
    cursor.readAhead(n + (skip ? 1 : 0));
    while (out.size() < n) {
        std::optional<Row> r;
        co_await readOne(forward, out.empty() ? skip : nullptr, r);
        if (!r) break;
        out.push_back(std::move(*r));
    }
}

Flow ListEngine::Impl::fillFromFirst() {
    co_yield ListEvent::kPositionAtFirst;
    std::vector<Row> rows;
    co_await readRows(true, pageRows(), nullptr, rows);
    setPage(std::move(rows), 0);
    emptyFromTop = page.empty() && !firstRead;
    firstRead = false;
}

Flow ListEngine::Impl::fillFromLast() {
    co_yield ListEvent::kPositionAtLast;
    std::vector<Row> rows;
    co_await readRows(false, pageRows(), nullptr, rows);
    std::reverse(rows.begin(), rows.end());
    std::size_t last = rows.empty() ? 0 : rows.size() - 1;
    setPage(std::move(rows), last);
}

// A page around a place in the file: the record at it (or after it) on the
// highlighted row, `rowsBefore` rows above it where the file has them, and
// more above when the file ends too soon below. `located`: the place is the
// key value in the buffer, else the position text `anchor`.
Flow ListEngine::Impl::fillAt(bool located, const std::string& anchor, std::size_t rowsBefore,
                              bool& found) {
    const std::size_t p = pageRows();
    auto position = [&] { return located ? cursor.locate() : cursor.reset(anchor); };
    std::vector<Row> after, before;
    found = false;
    if (position()) co_await readRows(true, p, nullptr, after);
    if (after.empty()) {
        // Nothing at or after the place: the page ends the list.
        if (!position()) co_return;
        co_await readRows(false, p, nullptr, before);
        if (before.empty()) co_return;
        std::reverse(before.begin(), before.end());
        found = true;
        setPage(std::move(before), p);
        co_return;
    }
    std::size_t below = std::min(after.size(), p - std::min(rowsBefore, p - 1));
    std::size_t need = p - below;
    if (need > 0 && cursor.reset(after.front().position))
        co_await readRows(false, need, &after.front().position, before);
    std::reverse(before.begin(), before.end());
    std::size_t highlight = before.size();
    for (Row& r : after) {
        if (before.size() >= p) break;
        before.push_back(std::move(r));
    }
    found = true;
    setPage(std::move(before), highlight);
}

Flow ListEngine::Impl::locate() {
    bool found = false;
    co_await fillAt(true, {}, 0, found);
    if (!found) setPage({}, 0);
}

// After a field event: the file as it now stands. The record the file is
// positioned on comes first (an insert or a change leaves the file on it),
// then the row that was highlighted (or its neighbour when it is gone), then
// the top of the list.
Flow ListEngine::Impl::refresh(std::string formPosition) {
    std::size_t row = hi;
    std::string old = page.empty() ? std::string() : page[hi].position;
    bool found = false;
    if (!formPosition.empty()) co_await fillAt(false, formPosition, row, found);
    if (!found && !old.empty()) co_await fillAt(false, old, row, found);
    if (!found) co_await fillFromFirst();
}

// Moves the page n rows on; `got` says how many rows came in.
Flow ListEngine::Impl::scroll(bool forward, std::size_t n, std::size_t& got) {
    got = 0;
    if (page.empty()) co_return;
    const Row& edge = forward ? page.back() : page.front();
    std::string from = edge.position;
    if (!cursor.reset(from)) co_return;
    std::vector<Row> rows;
    co_await readRows(forward, n, &from, rows);
    got = rows.size();
    const std::size_t p = pageRows();
    if (forward) {
        for (Row& r : rows) page.push_back(std::move(r));
        std::size_t drop = page.size() > p ? page.size() - p : 0;
        page.erase(page.begin(), page.begin() + static_cast<long>(drop));
        hi = hi >= drop ? hi - drop : 0;
    } else {
        std::vector<Row> merged(std::make_move_iterator(rows.rbegin()),
                                std::make_move_iterator(rows.rend()));
        for (Row& r : page) merged.push_back(std::move(r));
        if (merged.size() > p) merged.resize(p);
        page = std::move(merged);
        hi = std::min(hi + got, page.size() - 1);
    }
}

Flow ListEngine::Impl::navigate(int key) {
    const std::size_t p = pageRows();
    std::size_t got = 0;
    switch (key) {
        case kDownKey:
        case kMouseWheelDownKey:
            if (page.empty()) break;
            if (hi + 1 < page.size()) {
                ++hi;
                break;
            }
            co_await scroll(true, 1, got);
            if (got)
                hi = page.size() - 1;
            else if (modes.wrap)
                co_await fillFromFirst();
            break;
        case kUpKey:
        case kMouseWheelUpKey:
            if (page.empty()) break;
            if (hi > 0) {
                --hi;
                break;
            }
            co_await scroll(false, 1, got);
            if (got)
                hi = 0;
            else if (modes.wrap)
                co_await fillFromLast();
            break;
        case kPgDnKey: {
            std::size_t row = hi;
            co_await scroll(true, p, got);
            hi = (got == p) ? std::min(row, page.size() - 1) : page.empty() ? 0 : page.size() - 1;
            break;
        }
        case kPgUpKey: {
            std::size_t row = hi;
            co_await scroll(false, p, got);
            hi = (got == p) ? std::min(row, page.size() - 1) : 0;
            break;
        }
        case kHomeKey:
        case kCtrlHomeKey:
        case kCtrlPgUpKey:
            co_await fillFromFirst();
            break;
        case kEndKey:
        case kCtrlEndKey:
        case kCtrlPgDnKey:
            co_await fillFromLast();
            break;
        case kLeftKey:
            if (list().firstColumn() > 0) list().setFirstColumn(list().firstColumn() - 1);
            break;
        case kRightKey: {
            std::size_t cols = static_cast<std::size_t>(list().cols());
            if (width() > cols && list().firstColumn() < width() - cols)
                list().setFirstColumn(list().firstColumn() + 1);
            break;
        }
        case kMouseLeftKey: {
            // A click on a row moves the highlight there; a click that only
            // left the list for another control is no row's.
            std::size_t e = list().clickedEntry();
            std::size_t first = headings.size() + 1;
            if (window.selected() == listField && e >= first && e - first < page.size())
                hi = e - first;
            break;
        }
        default:
            break;
    }
}

// The replayed click: the highlight goes to the record that was under the
// pointer, read again around it on the clicked row when the page no longer
// holds it; a record gone or outside the list is no hit, and the page stays.
Flow ListEngine::Impl::aimAt(bool& hit) {
    hit = false;
    std::size_t e = list().clickedEntry(), first = headings.size() + 1;
    if (e < first || e - first >= aimed.size()) co_return;
    const std::size_t row = e - first;
    const std::string target = aimed[row];
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i].position == target) {
            hi = i;
            hit = true;
            co_return;
        }
    }
    std::vector<Row> kept = page;
    std::size_t keptHi = hi;
    bool keptAsk = askEmpty;
    bool found = false;
    co_await fillAt(false, target, row, found);
    if (found && page[hi].position == target) {
        hit = true;
        co_return;
    }
    page = std::move(kept);
    hi = keptHi;
    askEmpty = keptAsk;
}

Flow ListEngine::Impl::run() {
    RowQueue* q = list().queue();
    if (!q) throw std::logic_error("the list field is not bound to a row queue");
    headings.clear();
    for (int i = 1; i <= list().headingRows(); ++i)
        headings.emplace_back(q->get(static_cast<std::size_t>(i)));
    // A locator that positions as the user types starts blank; one that sets
    // the list's range shows the value it starts with.
    typed = (locatorField && !modes.locateAsTyped) ? cursor.keyValue() : std::string();
    locatedAt = typed;
    if (locatorField && modes.locateAsTyped) window.setImmediate(locatorField, true);
    if (modes.listFirst || !locatorField) window.select(listField);

    co_await fillFromFirst();
    for (;;) {
        // A page found empty anywhere else (at a value, around a record, at
        // the end) is read again from the top: the list is empty only when
        // it has nothing there either.
        if (page.empty() && askEmpty && !emptyFromTop) co_await fillFromFirst();
        if (page.empty() && askEmpty) {
            askEmpty = false;
            co_yield ListEvent::kListEmpty;
            // The answer may have added the first record (the automatic insert).
            co_await refresh(cursor.position());
            askEmpty = false;  // still empty: ask again after the next wait
        }
        if (locatorField) cursor.setKeyValue(typed);
        showPage();
        if (modes.redisplayOthers) co_yield ListEvent::kRedisplayOthers;

        // Another station's commit shows while the user does nothing: the
        // page is read again in place, the highlight on its record (or the
        // next one when that is gone), the locator as typed.
        const bool watching = cursor.watched();
        if (watching)
            window.setWatch({cursor.changeDescriptor(), kWatchPeriodMs, [this] { return cursor.changed(); }});
        int n = window.accept();
        if (watching) window.setWatch({});
        int key = keyCode();
        if (key == kDataChanged) {
            if (locatorField && n == locatorField) typed = cursor.keyValue();
            co_await refresh({});
            co_yield ListEvent::kNothingToDo;
            continue;
        }
        bool click = key == kMouseLeftKey || key == kMouseDoubleKey;
        bool replayed = n == listField && click &&
                        (aim == Aim::kClick || (aim == Aim::kDouble && key == kMouseDoubleKey &&
                                                list().clickedEntry() == aimedEntry));
        aim = Aim::kNone;
        if (replayed) {
            bool hit = false;
            co_await aimAt(hit);
            if (key == kMouseLeftKey) aim = Aim::kDouble, aimedEntry = list().clickedEntry();
            if (key == kMouseLeftKey || !hit) {
                // A double click whose record is not in the list acts on none.
                co_yield ListEvent::kNothingToDo;
                continue;
            }
        } else if (n != listField && click && window.selected() == listField) {
            aimed.clear();
            for (const Row& r : page) aimed.push_back(r.position);
            aim = Aim::kClick;
        }
        if (!replayed && n == listField && isNavigationKey(key)) {
            co_await navigate(key);
            co_yield ListEvent::kNothingToDo;
            continue;
        }
        if (n == listField && page.empty() && isRecordKey(key)) {
            // No record to act on: the keys of the highlighted record do nothing.
            co_yield ListEvent::kNothingToDo;
            continue;
        }
        if (!replayed && n == listField && key == kMouseDoubleKey) {
            // A double click acts on the row under the pointer, and on no
            // record when it hit a heading or the blank rows below the list.
            std::size_t e = list().clickedEntry(), first = headings.size() + 1;
            if (e < first || e - first >= page.size()) {
                co_yield ListEvent::kNothingToDo;
                continue;
            }
            hi = e - first;
        }
        field = n;
        bool fromLocator = locatorField && n == locatorField;
        if (fromLocator) typed = cursor.keyValue();
        // The locator positions the list when its text has changed: a wait
        // that only leaves it (Down, Tab, Enter, a click) keeps the highlight
        // on the record it found, or where the list stood when nothing was
        // typed (a lookup's first page at the caller's value).
        const bool locating =
            fromLocator && modes.locateAsTyped && unpadded(typed) != unpadded(locatedAt);
        // Only a keystroke that edits the locator changes its text, and no
        // browse acts on the highlighted record for it: the page is read at
        // the text right after the event, and that is the keystroke's one read.
        if (!locating) loadHighlighted();
        if (fromLocator) cursor.setKeyValue(typed);
        co_yield ListEvent::kFieldEvent;

        if (locating) {
            locatedAt = typed;
            co_await locate();
        } else if (fromLocator && modes.restartOnLocator) {
            co_await fillFromFirst();
        } else {
            co_await refresh(cursor.position());
        }
    }
}

ListEngine::ListEngine(Window& window, ListCursor& cursor, std::string& rowBuffer)
    : impl_(std::make_unique<Impl>(window, cursor, rowBuffer)) {}

ListEngine::~ListEngine() = default;

void ListEngine::start(int listField, int locatorField, const ListModes& modes) {
    Impl& m = *impl_;
    m.listField = listField;
    m.locatorField = locatorField;
    m.modes = modes;
    m.page.clear();
    m.hi = 0;
    m.field = 0;
    m.askEmpty = false;
    m.emptyFromTop = false;
    m.firstRead = true;
    m.flow = m.run();
    m.started = true;
}

ListEvent ListEngine::step() {
    Impl& m = *impl_;
    if (!m.started) throw std::logic_error("the list engine was not started");
    std::optional<ListEvent> e = m.flow.resume();
    if (!e) throw std::logic_error("the list engine ran to its end");
    return *e;
}

void ListEngine::end() {
    Impl& m = *impl_;
    m.flow = Flow();
    m.page.clear();
    m.started = false;
}

bool ListEngine::started() const {
    return impl_->started;
}
int ListEngine::field() const {
    return impl_->field;
}
std::size_t ListEngine::highlighted() const {
    return impl_->hi;
}
std::size_t ListEngine::pageSize() const {
    return impl_->page.size();
}

}  // namespace rt
