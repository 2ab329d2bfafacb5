// The fixture of every procedure test: a fresh current directory, the
// globals at their starting values, no data file open, a scripted terminal
// of 80 x 25, and halting that throws rt::Halt instead of ending the process.
//
//   TEST_F(ProcedureTest, ...) {
//       term().key(rt::ctrlKey('N')).expect(2, 20, "C o m p a n y");
//       MainMenu();
//       term().finish();
//   }
#pragma once

#include <gtest/gtest.h>

#include "runtime/screen/scripted_terminal.h"
#include "tests/support/temp_dir.h"

namespace kemtest {

class ProcedureTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    rt::ScriptedTerminal& term() { return *term_; }
    // A terminal of 50 rows instead (the image still starts at 25).
    rt::ScriptedTerminal& useTallTerminal();
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    rt::ScriptedTerminal* term_ = nullptr;
};

// Closes every data file of the program (between cases and before a check of
// the files on disk by another connection).
void closeDataFiles();

}  // namespace kemtest
