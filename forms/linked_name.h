// The linked-name transactions of the category and city forms. A category or
// city name is stored in its own record and again in every company that uses
// it; a change of the name renames it in those companies (the cascade), a
// delete is refused while any company holds it (the reference check). Both
// run inside one transaction over the own file and KEMBATIN that waits at
// most 2 seconds for the locks, and both leave the company being edited in
// the company form (its buffer, memo and record position) as they found it.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "forms/update_form.h"
#include "runtime/files/file_decl.h"
#include "runtime/files/file_error.h"
#include "runtime/text/fixed.h"

namespace forms {

struct LinkedName {
    const rt::FileDecl& ownFile;
    const rt::Fixed<25>& ownField;  // CAT.CATAGORY, CIT.CITY as edited
    std::size_t linkOffset;         // the company field that holds the name
    std::size_t linkWidth;
    const rt::KeyDecl& linkKey;  // KEM_VENDORS, KEM_CITYKEY
};

// The seconds a transaction waits for the locks of its files.
inline constexpr int kLockWaitSeconds = 2;

// Renames `oldValue` to the own field's value in every company, then changes
// the own record and commits. A failure is rolled back and reported, and
// sets form.stay; a failed commit is returned for the form to report.
rt::Status ChangeTransaction(UpdateForm& form, const LinkedName& link,
                             const rt::Fixed<25>& oldValue);
// Deletes the own record unless a company holds `oldValue`.
rt::Status DeleteTransaction(UpdateForm& form, const LinkedName& link,
                             const rt::Fixed<25>& oldValue);

// The scans on their own, inside a transaction the caller holds. The
// company buffer is theirs to use; the transactions keep the caller's.
// `renamed` (when given) hears the number of companies renamed so far,
// after each of them.
rt::Status RenameInCompanies(const LinkedName& link, std::string_view oldValue,
                             std::string_view newValue,
                             const std::function<void(std::size_t)>& renamed = {});

// A rename that reaches this many companies shows a progress window while
// the cascade runs.
inline constexpr std::size_t kRenameProgressFrom = 500;
// Adds (or changes) the company in the buffer. While other stations may
// write the lookup files, the write runs in one transaction over the three
// files that first looks whether the category and the city are still listed
// (`categoryListed`, `cityListed`: the company names one that was), and
// refuses the company when another station deleted one of them meanwhile.
rt::Status WriteCompany(bool insert, bool categoryListed, bool cityListed);

// True (with an ok status) when some company holds `oldValue`.
rt::Status CompanyHolds(const LinkedName& link, std::string_view oldValue, bool& held);

}  // namespace forms
