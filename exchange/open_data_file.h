// Opening a data file for a command-line procedure: what CheckOpen does for
// the screen procedures (a missing file is created, a file whose keys do not
// match is rebuilt), with every word going to the report instead of the
// screen, and every failure returned instead of ending the program.
#pragma once

#include <ostream>

#include "runtime/files/driver.h"

namespace exchange {

// True when the file is open afterwards; otherwise the report has said why
// (a file in use by another station among the rest). `created` is set when
// the file did not exist and was made empty.
bool OpenDataFile(rt::Driver& driver, const rt::FileDecl& file, std::ostream& report,
                  bool* created = nullptr);

}  // namespace exchange
