// CheckOpen: makes sure a data file is open before a procedure uses it. A
// missing file is created, a file whose keys do not match its declaration is
// rebuilt, and every other failure is reported before the program ends.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/data_files.h"
#include "app/frame.h"
#include "runtime/files/file_error.h"
#include "runtime/screen/screen_decl.h"
#include "runtime/screen/window.h"
#include "runtime/system/system.h"
#include "runtime/text/strings.h"
#include "runtime/text/wrap.h"

namespace {

// Opens in the normal mode; true when the file is open afterwards.
bool openShared(rt::Driver& driver, const rt::FileDecl& file) {
    rt::Status s = driver.open(file, DataFileMode());
    return s.code == rt::kNoError || s.code == rt::kAlreadyOpen;
}

std::string codeAndText() {
    return rt::fitWords(rt::decimal(rt::errorCode()) + " - " + rt::errorText(),
                        MessageLine3.size());
}

// The size and change time of a file, to tell whether anyone wrote to it.
std::optional<std::pair<off_t, std::int64_t>> fileState(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return std::pair<off_t, std::int64_t>{
        st.st_size, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The file is missing: create it, tell the user when that fails, and open
// it again whatever happened. A file made just now that still cannot be
// opened (its lock file refused, say) is reported before the program ends,
// so that it never ends without a word, and is taken away again while it is
// as it was made, so that the folder is left as it was.
void createMissing(rt::Driver& driver, const rt::FileDecl& file, const std::string& name) {
    const bool created = driver.create(file).ok();
    const auto made = created ? fileState(driver.path(file)) : std::nullopt;
    if (!created) {
        MessageLine1 = "The creation of " + name;
        MessageLine2 = "failed.  The error received was:";
        MessageLine3 = codeAndText();
        ShowMessage();
    }
    if (openShared(driver, file)) return;
    const int code = rt::errorCode();
    if (made && fileState(driver.path(file)) == made) (void)rt::removeFile(driver.path(file));
    if (created) (void)ReportError(name + " File could not be opened");
    rt::halt(code);
}

// The window a key rebuild shows while it runs, which on a large file takes
// minutes: "Rebuilding the keys of <file>: <n>%", redrawn as the figure
// changes, closed before anything else shows.
constexpr rt::Element kRebuildingElements[] = {
    rt::box(1, 1, 3, 60, 0x1F),
    rt::display(2, 3, "s56", {0x1F, 0x1F, 0x1F}),
};
constexpr rt::WindowDecl kRebuildingWindow{3, 60, 0x1F, kRebuildingElements};

class RebuildProgress {
  public:
    explicit RebuildProgress(std::string name) : name_(std::move(name)) {}
    void operator()(std::uint64_t done, std::uint64_t total) {
        const long long percent =
            total == 0 ? 100 : static_cast<long long>(done * 100 / std::max<std::uint64_t>(total, 1));
        if (window_ && percent == shown_) return;
        if (!window_) {
            window_ = std::make_unique<rt::Window>(kRebuildingWindow);
            window_->bind(text_);
            window_->show();
        }
        shown_ = percent;
        text_ = "Rebuilding the keys of " + name_ + ": " + rt::decimal(percent) + "%";
        window_->display();
    }
    void close() { window_.reset(); }

  private:
    std::string name_;
    rt::Fixed<56> text_;
    long long shown_ = -1;
    std::unique_ptr<rt::Window> window_;
};

// The keys do not match the declaration: rebuild them with the file held
// exclusively, which fails while another station has it open. A rebuild
// that fails with the file held (damage found, a full disk) says its cause.
void rebuildKeys(rt::Driver& driver, const rt::FileDecl& file, const std::string& name) {
    MessageLine1 = name + " Key file is invalid";
    MessageLine3 = "Press OK to rebuild keyfile";
    ShowMessage();

    const rt::Status held = driver.open(file, rt::kOpenExclusive);
    RebuildProgress progress(name);
    const rt::Status built =
        driver.build(file, [&](std::uint64_t done, std::uint64_t total) { progress(done, total); });
    progress.close();
    if (!built.ok()) {
        const bool refused = !held.ok() && held.code != rt::kInvalidKeyFile;
        MessageLine1 = name + " The file cannot be repaired";
        MessageLine2 = refused ? std::string("while other stations are using it")
                               : "Code:" + std::to_string(built.code) + ": " + built.text;
        MessageLine3 = "Press OK to return to DOS";
        ShowMessage();
        rt::halt(rt::kInvalidKeyFile);
    }
    (void)driver.close(file);
    (void)driver.open(file, DataFileMode());
}

[[noreturn]] void accessError(const std::string& name) {
    MessageLine1 = "Error accessing: " + name;
    MessageLine2 = rt::fitWords("Code: " + rt::decimal(rt::errorCode()) + " " + rt::errorText(),
                                MessageLine2.size());
    MessageLine3 = "Press OK to return to DOS";
    ShowMessage();
    rt::halt(rt::kBadAccess);
}

}  // namespace

void CheckOpen(rt::Driver& driver, const rt::FileDecl& file) {
    const std::string name = driver.name(file);

    switch (driver.open(file, DataFileMode()).code) {
        case rt::kNoError:
        case rt::kAlreadyOpen:
            return;
        case rt::kNoFile:
            createMissing(driver, file, name);
            return;
        case rt::kInvalidKeyFile:
            rebuildKeys(driver, file, name);
            break;
        case rt::kBadAccess:
            accessError(name);
        default:
            break;
    }

    // Whatever is still pending failed the open: the user is told, and the
    // program ends with that error's code, never with success.
    const int code = rt::errorCode();
    if (ReportError(name + " File could not be opened")) rt::halt(code);
}
