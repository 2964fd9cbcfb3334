// The text forms of a GUID.
#include "gui/text/guid_text.h"

#include <gtest/gtest.h>

#include <optional>

#include "gui/support/gui_test_support.h"
#include "platform/system/guid.h"

namespace pelorin {
namespace {

using testing::GuiTest;

class GuidTextTest : public GuiTest {};

// The form without braces keeps the digits, hyphens and upper case as they are. Text that cannot
// be parsed, empty text included, gives the GUID with every byte 0xFF, so a caller of
// StringToGuidOrInvalid must compare with that value to notice a failure.
TEST_F(GuidTextTest, GuidTextForms) {
  const std::optional<TGuid> guid = StringToGuid("{01234567-89AB-CDEF-0123-456789ABCDEF}");
  ASSERT_TRUE(guid.has_value());
  EXPECT_EQ(GuidToStringNoBraces(*guid), "01234567-89AB-CDEF-0123-456789ABCDEF");
  EXPECT_EQ(StringToGuidOrInvalid("{01234567-89AB-CDEF-0123-456789ABCDEF}"), *guid);
  TGuid invalid;
  invalid.bytes.fill(0xFF);
  EXPECT_EQ(StringToGuidOrInvalid(""), invalid);
  EXPECT_EQ(StringToGuidOrInvalid("not a guid"), invalid);
}

}  // namespace
}  // namespace pelorin
