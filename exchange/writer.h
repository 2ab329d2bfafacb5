// The writers of the exchange formats: each appends the text of one company
// at a time to a buffer that the export hands on, so that an export holds
// one company, never the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/data_files.h"

namespace exchange {

// A label of the companies' details and the most lines that one company
// holds under it.
struct DetailColumn {
    std::string label;
    std::size_t lines = 0;
};

// The columns grown to hold one company's lines too: a label met for the
// first time goes last, and each label counts the most lines one company
// holds under it.
void addDetailColumns(std::vector<DetailColumn>& columns,
                      const std::vector<rt::DetailLine>& lines);
// Whether one company's lines fit the columns: a column for each line, as
// many of its label as it holds.
bool fitsDetailColumns(const std::vector<DetailColumn>& columns,
                       const std::vector<rt::DetailLine>& lines);

class CompanyWriter {
  public:
    virtual ~CompanyWriter() = default;
    // A writer whose layout depends on the details of all the companies
    // (the CSV header) is given them, in the order they are first met,
    // before begin().
    virtual bool needsDetailColumns() const { return false; }
    virtual void detailColumns(std::vector<DetailColumn> /*columns*/) {}
    virtual void begin(std::string& /*out*/) {}
    // `recordNumber` names the record in its file: a vCard's UID is made
    // from it, so that the same company keeps its UID from export to export.
    virtual void write(const CompanyRecord& r, const rt::Fixed<300>& comments,
                       const std::vector<rt::DetailLine>& details, std::uint32_t recordNumber,
                       std::string& out) = 0;
};

// vCard 4.0: lines of at most 75 octets, CRLF.
std::unique_ptr<CompanyWriter> makeVcardWriter();
// CSV with a header of the record's field names in the company form's order,
// then a column a detail line, headed by its label.
std::unique_ptr<CompanyWriter> makeCsvWriter();

}  // namespace exchange
