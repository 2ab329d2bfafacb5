// Data files for the fault tests: the program's three files filled with
// companies, categories and cities through a driver, and the checks made on
// them afterwards from outside the program (integrity, what the records hold).
#pragma once

#include <string>

#include "runtime/files/driver.h"

namespace kemtest {

// In the current directory: KEMBATIN.db with `companies` companies named
// "Company 0001" ..., every one with a comment; three of every four hold the
// category `renamed`, the rest "OTHER" (and the city "Springfield").
// CATAGORY.db holds `renamed` and "OTHER", CITYPOP.db "Springfield". The
// files are left closed.
void seedDataFiles(rt::Driver& d, int companies, const std::string& renamed = "OLD");

// Copies the three data files (nothing else) from one directory to another,
// which is made afresh.
void copyDataFiles(const std::string& from, const std::string& to);

// The names held in KEMBATIN.db's category field, counted, in name order:
// "NEW=150 OTHER=50". Read through a connection of its own.
std::string categoryCounts(const std::string& dir);

}  // namespace kemtest
