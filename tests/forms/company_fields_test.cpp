// Entry fields of the company form while the cursor is in them: a field
// typed full shows its whole text, the cursor standing on its last cell.
#include "forms/forms.h"
#include "tests/forms/forms_fixture.h"

namespace kemtest {
namespace {

TEST_F(FormTest, AFullFieldShowsItsWholeTextWhileTheCursorIsInIt) {
    rt::setKeyCode(rt::kInsertKey);
    term()
        .type("\tAcme\t\t\t\t\tOH")
        .expect(12, 22, "OH")
        .expectCursor(12, 23)
        .type("\t\t\t\t12345")
        .expect(14, 36, "12345")
        .expectCursor(14, 40)
        .key(rt::kLeftKey)
        .expect(14, 36, "12345")
        .expectCursor(14, 40)
        .key(rt::kHomeKey)
        .expect(14, 36, "12345")
        .expectCursor(14, 36)
        .key(rt::kEndKey)
        .expect(14, 36, "12345")
        .key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    ASSERT_EQ(records(KEMBATIN), 1u);
    ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, FileDriver().pointer(KEMBATIN)).ok());
    EXPECT_EQ(KEM.STATE.str(), "OH");
    EXPECT_EQ(KEM.EXTENSION.str(), "12345");
}

}  // namespace
}  // namespace kemtest
