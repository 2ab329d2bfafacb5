/*
 * Resets the state the procedures share through the process, before and after each case, so that
 * one case's open files, waiting keys or globals do not reach the next.
 */
#include "tests/support/procedure_test.h"

#include "app/data_files.h"
#include "runtime/files/driver.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/screen.h"
#include "runtime/system/system.h"

namespace kemtest {

void closeDataFiles() {
    rt::Driver& d = FileDriver();
    if (d.inTransaction()) (void)d.rollback();
    for (const rt::FileDecl* f : {&KEMBATIN, &CATAGORY, &CITYPOP}) {
        if (d.isOpen(*f)) (void)d.close(*f);
    }
    // The results above are dropped, so an error they left is cleared here.
    rt::clearError();
}

void ProcedureTest::SetUp() {
    rt::setHaltThrows(true);
    closeDataFiles();
    term_ = &rt::installScriptedTerminal(25);
    rt::resetScreen();
    while (rt::keyWaiting()) (void)rt::takeKey();
    // Taking the leftover keys may have set the key code.
    rt::setKeyCode(0);
    InitGlobals();
}

void ProcedureTest::TearDown() {
    closeDataFiles();
    rt::runHaltHandlers();
}

rt::ScriptedTerminal& ProcedureTest::useTallTerminal() {
    term_->setTerminalRows(50);
    return *term_;
}

}  // namespace kemtest
