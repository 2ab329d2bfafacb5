/*
 * Exercises the creation of temporary report files: the name chosen under CLATMP, the file's mode,
 * the skipping of taken names, and the refusals. Each test sets CLATMP through the fixture's map,
 * calls createTempReport, then checks the returned status, name and sink against what is on disk.
 * Bare names such as "tmp" and paths from dir_.file() are used for the same files, so the tests
 * depend on the working directory being the fixture's own.
 */
#include "runtime/print/temp_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "runtime/print/report.h"
#include "runtime/print/text_print.h"
#include "tests/print/print_fixture.h"

namespace {

using kemtest::readFile;
using kemtest::writeFile;

// GoogleTest builds a new fixture for every test, so env_ starts empty and CLATMP is unset until a
// test sets it.
class TempReport : public kemtest::PrintTest {};

TEST_F(TempReport, NameFollowsClatmpWithExactlyOneSlash) {
    ASSERT_EQ(mkdir("tmp", 0700), 0);
    const std::string dir = dir_.file("tmp");
    struct Case {
        std::optional<std::string> clatmp;
        std::string name;
    } cases[] = {
        {std::nullopt, "RPT00001.$$$"},        {"   ", "RPT00001.$$$"},
        {dir, dir + "/RPT00001.$$$"},          {dir + "/", dir + "/RPT00001.$$$"},
        {dir + "/   ", dir + "/RPT00001.$$$"}, {"tmp", "tmp/RPT00001.$$$"},
    };
    for (const Case& c : cases) {
        // Without this the value of the case before would linger, and a nullopt case would not
        // test an unset variable.
        env_.erase("CLATMP");
        if (c.clatmp) setEnv("CLATMP", *c.clatmp);
        rt::TempReportFile tmp;
        rt::Status s = rt::createTempReport(tmp);
        ASSERT_TRUE(s.ok()) << c.name << ": " << s.text;
        EXPECT_EQ(tmp.name, c.name);
        EXPECT_TRUE(rt::fileExists(tmp.name)) << c.name;
        ASSERT_TRUE(tmp.sink->close().ok());
        // Frees number 1 again; otherwise the next case in the same directory would get RPT00002.
        ASSERT_TRUE(rt::removeFile(tmp.name)) << c.name;
    }
}

TEST_F(TempReport, CreatedAtOnceForItsOwnerOnlyAndPrintedInto) {
    mode_t old = umask(0);  // even with nothing masked, others get no rights
    rt::TempReportFile tmp;
    rt::Status s = rt::createTempReport(tmp);
    // Restored before the first ASSERT, which returns from the test on failure and would leave the
    // whole process with a mask of 0.
    umask(old);
    ASSERT_TRUE(s.ok()) << s.text;
    struct stat st;
    // lstat does not follow links, so a symlink under this name would fail the S_ISREG check.
    ASSERT_EQ(lstat(tmp.name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    rt::LinePrinter printer;
    // The printer takes over the sink; tmp.name stays usable for reading the file back.
    ASSERT_TRUE(printer.open(std::move(tmp.sink)).ok());
    ASSERT_TRUE(printer.printLine("to the screen").ok());
    ASSERT_TRUE(printer.close().ok());
    EXPECT_EQ(readFile(tmp.name), "to the screen\n\f");
}

TEST_F(TempReport, PassesOverExistingFilesAndPlantedLinks) {
    writeFile("RPT00001.$$$", "someone else's");
    // A check that follows links would call this name free, and a plain create would then make
    // "victim" through it.
    ASSERT_EQ(symlink(dir_.file("victim").c_str(), "RPT00002.$$$"), 0);  // dangling
    writeFile("victim2", "precious");
    ASSERT_EQ(symlink(dir_.file("victim2").c_str(), "RPT00003.$$$"), 0);
    rt::TempReportFile tmp;
    ASSERT_TRUE(rt::createTempReport(tmp).ok());
    EXPECT_EQ(tmp.name, "RPT00004.$$$");
    ASSERT_TRUE(tmp.sink->write("report").ok());
    ASSERT_TRUE(tmp.sink->close().ok());
    EXPECT_EQ(readFile("RPT00001.$$$"), "someone else's");
    EXPECT_FALSE(rt::fileExists("victim"));
    EXPECT_EQ(readFile("victim2"), "precious");
    EXPECT_EQ(readFile("RPT00004.$$$"), "report");
    // Every call counts from 1 again: a freed name is taken once more.
    ASSERT_TRUE(rt::removeFile("RPT00001.$$$"));
    rt::TempReportFile again;
    ASSERT_TRUE(rt::createTempReport(again).ok());
    EXPECT_EQ(again.name, "RPT00001.$$$");
}

TEST_F(TempReport, MissingDirectoryAndOverlongNamesAreRefused) {
    setEnv("CLATMP", dir_.file("no-such-dir"));
    rt::TempReportFile tmp;
    rt::Status s = rt::createTempReport(tmp);
    EXPECT_EQ(s.code, rt::kNoFile);
    EXPECT_EQ(s.text, "the CLATMP folder does not exist");
    EXPECT_EQ(s.file, dir_.file("no-such-dir/RPT00001.$$$"));
    EXPECT_FALSE(rt::fileExists("RPT00001.$$$")) << "never falls back to another directory";
    EXPECT_EQ(tmp.sink, nullptr);
    // A plain file where the folder should be is named as what it is.
    kemtest::writeFile(dir_.file("plain"), "");
    setEnv("CLATMP", dir_.file("plain"));
    s = rt::createTempReport(tmp);
    EXPECT_EQ(s.code, rt::kNoFile);
    EXPECT_EQ(s.text, "CLATMP is not a folder");
    EXPECT_EQ(tmp.sink, nullptr);

    // "RPT00001.$$$" is 12 characters: a 52-character directory (with its
    // slash) still fits in 64, one more does not.
    const std::string fits = "./" + std::string(49, 'd');
    // fits is 2 + 49 = 51 characters, so the full name is 51 + 1 + 12 = 64; this one makes it 65.
    const std::string tooLong = fits + "d";
    ASSERT_EQ(mkdir(fits.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(tooLong.c_str(), 0700), 0);
    setEnv("CLATMP", fits);
    ASSERT_TRUE(rt::createTempReport(tmp).ok());
    EXPECT_EQ(tmp.name.size(), 64u);
    setEnv("CLATMP", tooLong);
    s = rt::createTempReport(tmp);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.text.find("longer than 64"), std::string::npos) << s.text;
    // The refusal must come before anything is created, even though the directory itself exists.
    EXPECT_FALSE(rt::fileExists(tooLong + "/RPT00001.$$$"));
}

}  // namespace
