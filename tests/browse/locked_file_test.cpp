// A list over a file that another program holds locked: the failed read is
// an error shown as one, never an empty file that opens the insert form.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "browse/browses.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "tests/browse/browse_test_util.h"
#include "tests/support/procedure_test.h"

// Runs a list procedure while a separate sqlite3 process holds the procedure's data file
// exclusively, and checks what the screen shows and that the record counts stay as they were. The
// lock object starts the tool and waits for its signal before the test goes on. The terminal steps
// are queued first, because the procedure reads them while it runs.
extern char** environ;

namespace kemtest {
namespace {

// The sqlite3 tool holding the file's exclusive lock for a few seconds.
class ExclusiveLock {
  public:
    explicit ExclusiveLock(const std::string& file) {
        const char* argv[] = {
            "sqlite3", file.c_str(), "BEGIN EXCLUSIVE;", ".shell touch held", ".shell sleep 6",
            "COMMIT;", nullptr};
        // The tool runs its arguments in order, so the file "held" appears only after BEGIN
        // EXCLUSIVE. The name is relative: both processes must share the current folder.
        ok_ = posix_spawnp(&pid_, "sqlite3", nullptr, nullptr, const_cast<char**>(argv), environ) ==
              0;
        // Waits at most 500 times 10 ms, about 5 seconds, for the signal.
        for (int i = 0; ok_ && i < 500 && !std::filesystem::exists("held"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ok_ = ok_ && std::filesystem::exists("held");
    }
    ~ExclusiveLock() {
        // Blocks until the tool's sleep and COMMIT are over. The guard keeps out the initial 0,
        // which waitpid would take as any child of the process group.
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool ok() const { return ok_; }

  private:
    pid_t pid_ = 0;
    bool ok_ = false;
};

struct LockedCase {
    const char* name;
    const char* file;
    void (*procedure)();
};

class LockedListTest : public ProcedureTest, public ::testing::WithParamInterface<LockedCase> {};

TEST_P(LockedListTest, ShowsTheLockAndLeavesWithoutTheInsertForm) {
    if (std::system("command -v sqlite3 >/dev/null") != 0) GTEST_SKIP() << "no sqlite3 tool";
    for (int i = 0; i < 30; ++i) {
        AddCompany("Company " + std::to_string(i));
        AddCity("City " + std::to_string(i));
    }
    // Taken only after the records are added, since the lock would keep those writes out too.
    ExclusiveLock lock(GetParam().file);
    ASSERT_TRUE(lock.ok());
    term()
        .expectContains(std::string("Cause: ") + GetParam().file + " could not be read")
        .expectContains("Error: 32 - locked by another program")
        .key(rt::kEnterKey);
    GetParam().procedure();
    term().finish();
    EXPECT_EQ(FileDriver().records(KEMBATIN), 30u);
    EXPECT_EQ(FileDriver().records(CITYPOP), 30u);
}

INSTANTIATE_TEST_SUITE_P(Lists, LockedListTest,
                         ::testing::Values(LockedCase{"Companies", "KEMBATIN.db", BrowseByCompany},
                                           LockedCase{"Cities", "CITYPOP.db",
                                                      [] {
                                                          // SelectCity runs as a lookup here, so it needs the
                                                          // select request set first and must report Esc,
                                                          // nothing chosen, afterwards.
                                                          rt::setKeyCode(rt::kSelectRequest);
                                                          SelectCity();
                                                          EXPECT_EQ(rt::keyCode(), rt::kEscKey);
                                                      }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kemtest
