// The record-file driver on a PostgreSQL server, for stations on many
// machines. Stored layout, in a schema of its own (kembatin unless told):
//   <file>             one table per data file: recno bigint (an identity, the
//                      record number), each field and memo as text (UTF-8,
//                      NFC, no trailing blanks), each key's sort key as bytea
//                      (sk_<KEY>), formed by the station with ICU as on files
//   ix_<file>_<KEY>    an index on (sort key, recno) per key; ux_<file>_<KEY>
//                      unique on the sort key of a unique key
//   <file>_details     (recno, line, label, value) of a file with details,
//                      removed with its record
//   collation          (file, locale, version): the collation of each table
// Stations on a server always share the data set. A station's open holds a
// shared advisory lock on the table for its session; the key rebuild's
// exclusive open needs it free of every other station. A write takes the
// table's write lock (a transaction advisory lock) for its transaction,
// waiting at most the transaction's seconds (2 for a single write), so that
// writes of one table follow each other as on files and the rules against a
// stale change or a dangling name hold. Each writing transaction notifies
// the schema's channel; every station listens, and the connection's socket
// is what a waiting screen watches. Every value is a bound parameter; names
// come from the declarations, quoted.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/files/driver.h"

namespace rt {

// Whether a data-set name is a server's: postgresql://... or postgres://...
bool namesServer(std::string_view dataSet);
// The name as it may be shown: a password in it masked.
std::string maskedDataSet(std::string_view dataSet);
// The schema of the tables: KEMBATIN_SCHEMA, else "kembatin".
std::string serverSchema();

// A driver on the server that `conninfo` names (a URI or libpq's key=value
// words; libpq's environment, service and password files apply), the tables
// in `schema`. It connects on first use.
std::unique_ptr<Driver> makePostgresDriver(const std::string& conninfo, const std::string& schema);

// Connects once and says why that fails, in one line ("" when it works): the
// server unreachable, a wrong password, no such database.
std::string serverProblem(const std::string& conninfo);

}  // namespace rt
