// Bad data files: each of KEMBATIN, CATAGORY and CITYPOP replaced in turn by
// garbage, a truncated copy of a real one, an empty file, a directory, a file
// the user may not read and a link to a missing target. CheckOpen shows what
// the failure calls for and ends the program with its code, and nothing on
// disk changes: the file (or directory, or link) is as it was, and no
// journal, half-made file or link target is left, nor the lock file or the
// commit anchor that the attempt made: the folder is as it was. A file that
// may be read but not written, or lies in a folder that may not be written,
// is refused at once.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "app/data_files.h"
#include "app/frame.h"
#include "runtime/files/driver.h"
#include "runtime/screen/keys.h"
#include "runtime/system/system.h"
#include "tests/faults/seed_files.h"
#include "tests/support/procedure_test.h"

namespace kemtest {
namespace {

namespace fs = std::filesystem;

enum class Bad {
    kGarbage,
    kTruncated,
    kEmpty,
    kDirectory,
    kUnreadable,
    kDanglingLink,
    kReadOnly,        // a data file the user may read but not write
    kReadOnlyFolder,  // a writable data file in a folder the user may not write
    kUtf16,           // another program's database whose texts are UTF-16
};

struct Expected {
    Bad bad;
    const char* name;
    int exitCode;
    // Texts the screen shows at the one wait before the end ("%s": the
    // file's name as the driver gives it).
    std::vector<std::string> shown;
};

const Expected kCases[] = {
    {Bad::kGarbage,
     "Garbage",
     rt::kIoError,
     {"Cause: %s File could not be opened", "File : %s", "Error: 90 - not a data file"}},
    {Bad::kTruncated,
     "Truncated",
     rt::kIoError,
     {"Cause: %s File could not be opened", "File : %s", "Error: 90 - damaged file"}},
    // An empty file is an empty database to SQLite, but it holds no records
    // table: not ours, and left alone rather than made into one.
    {Bad::kEmpty,
     "Empty",
     rt::kBadAccess,
     {"Error accessing: %s", "Code: 47 ", "Press OK to return to DOS"}},
    // A database, but not one of ours: the texts of ours are UTF-8.
    {Bad::kUtf16, "Utf16", rt::kBadAccess, {"Error accessing: %s", "Code: 47 "}},
    {Bad::kDirectory,
     "Directory",
     rt::kAccessDenied,
     {"Cause: %s File could not be opened", "Error: 5 - is a folder"}},
    {Bad::kUnreadable,
     "Unreadable",
     rt::kAccessDenied,
     {"Cause: %s File could not be opened", "Error: 5 - access denied"}},
    // Missing, so it is created; but a name that is taken is never replaced,
    // and the open after it finds the file missing still.
    {Bad::kDanglingLink,
     "DanglingLink",
     rt::kNoFile,
     {"The creation of %s", "failed.  The error received was:", "80 - File Already Exists"}},
    // Opened for writing, a file that cannot be written says so at once,
    // not at the first write after the user typed a whole record.
    {Bad::kReadOnly,
     "ReadOnly",
     rt::kReadOnly,
     {"Cause: %s File could not be opened", "Error: 83 - read-only file"}},
    {Bad::kReadOnlyFolder,
     "ReadOnlyFolder",
     rt::kReadOnly,
     {"Cause: %s File could not be opened", "Error: 83 - read-only folder"}},
};

const rt::FileDecl* const kFiles[] = {&KEMBATIN, &CATAGORY, &CITYPOP};

struct Param {
    const rt::FileDecl* file;
    Expected expected;
};

std::string paramName(const ::testing::TestParamInfo<Param>& info) {
    return std::string(info.param.file->name) + "_" + info.param.expected.name;
}
void PrintTo(const Param& p, std::ostream* os) {
    *os << p.file->name << " " << p.expected.name;
}

std::vector<Param> allParams() {
    std::vector<Param> out;
    for (const rt::FileDecl* f : kFiles)
        for (const Expected& e : kCases) out.push_back({f, e});
    return out;
}

std::string with(std::string text, const std::string& name) {
    if (auto p = text.find("%s"); p != std::string::npos) text.replace(p, 2, name);
    return text;
}

// What lies in the directory: each entry's kind, mode and contents (a link's
// target, a file's bytes, a directory's entries).
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        struct stat st;
        lstat(e.path().c_str(), &st);
        std::string v = std::to_string(st.st_mode) + ":";
        if (S_ISLNK(st.st_mode)) {
            v += fs::read_symlink(e.path()).string();
        } else if (S_ISDIR(st.st_mode)) {
            for (const auto& c : fs::directory_iterator(e.path()))
                v += c.path().filename().string() + ",";
        } else {
            v += readFile(e.path().string());
        }
        out[e.path().filename().string()] = v;
    }
    return out;
}

class BadFileTest : public ProcedureTest, public ::testing::WithParamInterface<Param> {
  protected:
    // Puts the bad file in place of the data file `name`.
    void plant(Bad bad, const std::string& name) {
        switch (bad) {
            case Bad::kGarbage: {
                std::string g;
                for (int i = 0; i < 300; ++i)
                    g += "Minutes of the meeting, line " + std::to_string(i) + "\n";
                writeFile(name, g);
                break;
            }
            case Bad::kReadOnly:
            case Bad::kReadOnlyFolder: {
                fs::create_directory("real");
                fs::current_path("real");
                {
                    auto d = rt::makeSqliteDriver();
                    seedDataFiles(*d, 20);
                }
                fs::current_path("..");
                writeFile(name, readFile("real/" + name));
                fs::remove_all("real");
                fs::permissions(name, bad == Bad::kReadOnly
                                          ? fs::perms::owner_read | fs::perms::group_read |
                                                fs::perms::others_read
                                          : fs::perms::all);
                break;
            }
            case Bad::kTruncated: {
                // A real file of many pages, cut at half its length.
                fs::create_directory("real");
                fs::current_path("real");
                {
                    auto d = rt::makeSqliteDriver();
                    seedDataFiles(*d, 300);
                    fillLookup(*d, CATAGORY, CAT.CATAGORY, "Category ");
                    fillLookup(*d, CITYPOP, CIT.CITY, "City ");
                }
                fs::current_path("..");
                std::string whole = readFile("real/" + name);
                ASSERT_GT(whole.size(), 4u * 4096) << "a file of several pages";
                writeFile(name, whole.substr(0, whole.size() / 2));
                fs::remove_all("real");
                break;
            }
            case Bad::kEmpty:
                writeFile(name, "");
                break;
            case Bad::kUtf16: {
                sqlite3* db = nullptr;
                ASSERT_EQ(sqlite3_open(name.c_str(), &db), SQLITE_OK);
                ASSERT_EQ(sqlite3_exec(db,
                                       "PRAGMA encoding='UTF-16le';"
                                       "CREATE TABLE records(recno INTEGER PRIMARY KEY)",
                                       nullptr, nullptr, nullptr),
                          SQLITE_OK);
                sqlite3_close(db);
                break;
            }
            case Bad::kDirectory:
                fs::create_directory(name);
                break;
            case Bad::kUnreadable:
                writeFile(name, "whatever is in it, the user may not read it\n");
                fs::permissions(name, fs::perms::none);
                break;
            case Bad::kDanglingLink:
                ASSERT_EQ(symlink("moved-away/CARDS.db", name.c_str()), 0);
                break;
        }
    }

    template <std::size_t N>
    static void fillLookup(rt::Driver& d, const rt::FileDecl& f, rt::Fixed<N>& field,
                           const std::string& stem) {
        ASSERT_EQ(d.open(f).code, 0);
        {
            rt::Transaction tx(d);
            const rt::FileDecl* files[] = {&f};
            ASSERT_EQ(tx.begin(files, 2).code, 0);
            for (int i = 0; i < 600; ++i) {
                field = stem + std::to_string(i);
                ASSERT_EQ(d.add(f).code, 0) << rt::errorText();
            }
            ASSERT_EQ(tx.commit().code, 0);
        }
        ASSERT_EQ(d.close(f).code, 0);
    }

    // Runs CheckOpen on the file; returns the exit code and what the screen
    // showed at its wait.
    std::pair<int, std::string> checkOpen(const rt::FileDecl& f) {
        std::string seen;
        term()
            .call([&seen](const rt::ScriptedTerminal& t) {
                for (int r = 0; r < t.rows(); ++r) seen += t.rowText(r) + "\n";
            })
            .key(rt::kEnterKey);
        int code = -1;
        try {
            CheckOpen(FileDriver(), f);
        } catch (const rt::Halt& h) {
            code = h.exitCode;
        }
        return {code, seen};
    }

    // The same in a child process that has given up root's rights, so that
    // a file's permissions hold for it.
    std::pair<int, std::string> checkOpenAsNobody(const rt::FileDecl& f,
                                                  bool folderWritable = true) {
        fs::permissions(dir().path(), folderWritable
                                          ? fs::perms::all
                                          : fs::perms::owner_all | fs::perms::group_read |
                                                fs::perms::group_exec | fs::perms::others_read |
                                                fs::perms::others_exec);
        int out[2];
        if (pipe(out) != 0) return {-2, "no pipe"};
        pid_t child = fork();
        if (child == 0) {
            close(out[0]);
            int code = -1;
            std::string seen;
            if (setgid(65534) != 0 || setuid(65534) != 0) {
                code = -3;
            } else {
                auto r = checkOpen(f);
                code = r.first;
                seen = r.second;
            }
            std::string msg = std::to_string(code) + "\n" + seen;
            (void)!write(out[1], msg.data(), msg.size());
            _exit(0);
        }
        close(out[1]);
        std::string msg;
        char buf[4096];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0) msg.append(buf, n);
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        auto nl = msg.find('\n');
        if (nl == std::string::npos) return {-4, msg};
        return {std::stoi(msg.substr(0, nl)), msg.substr(nl + 1)};
    }
};

TEST_P(BadFileTest, CheckOpenReportsAndEndsAndChangesNothingOnDisk) {
    const rt::FileDecl& f = *GetParam().file;
    const Expected& e = GetParam().expected;
    const std::string name = FileDriver().name(f);
    plant(e.bad, name);
    if (HasFatalFailure()) return;
    const auto before = snapshot(dir().path());

    const bool asNobody =
        e.bad == Bad::kUnreadable || e.bad == Bad::kReadOnly || e.bad == Bad::kReadOnlyFolder;
    auto [code, seen] =
        asNobody ? checkOpenAsNobody(f, e.bad != Bad::kReadOnlyFolder) : checkOpen(f);
    ASSERT_NE(code, -3) << "could not give up root's rights";
    EXPECT_EQ(code, e.exitCode) << seen;
    for (const std::string& text : e.shown) {
        EXPECT_NE(seen.find(with(text, name)), std::string::npos) << with(text, name) << "\n"
                                                                  << seen;
    }
    term().finish();
    EXPECT_FALSE(FileDriver().isOpen(f));
    closeDataFiles();

    auto after = snapshot(dir().path());
    for (const auto& [entry, what] : before) {
        EXPECT_EQ(after[entry], what) << entry << " changed";
        after.erase(entry);
    }
    for (const auto& [entry, what] : after) ADD_FAILURE() << entry << " was left behind";
    if (e.bad == Bad::kDanglingLink) {
        EXPECT_FALSE(fs::exists("moved-away"));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::ValuesIn(allParams()), paramName);

}  // namespace
}  // namespace kemtest
