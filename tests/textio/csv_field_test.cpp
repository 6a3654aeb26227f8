/*
 * Checks that QuotedCsvField and AppendCsvField give the same bytes for a text, bare or quoted as
 * its characters require.
 */
#include "textio/csv_field.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace veltra {
namespace {

TEST(CsvField, QuotesAFieldWithACommaQuoteOrLineEndAsRfc4180Says) {
  // Text, then expected field: Say "Hi" grows from 8 characters to 12, two for the doubled inner
  // quotes and two for the enclosing pair; blanks and an empty text stay bare.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"North Creek", "North Creek"},
      {"", ""},
      {"8.2*", "8.2*"},
      {"Creek, North", "\"Creek, North\""},
      {"Say \"Hi\"", "\"Say \"\"Hi\"\"\""},
      {"the \"old\" one", "\"the \"\"old\"\" one\""},
      {"\"", "\"\"\"\""},
      {"a\rb", "\"a\rb\""},
      {"two\nlines", "\"two\nlines\""},
  };
  for (const auto& [text, field] : cases) {
    EXPECT_EQ(QuotedCsvField(text), field) << text;
    // With this start, even the empty text, expected as "x,", shows an overwritten string.
    std::string out = "x,";  // appended after what is there
    AppendCsvField(out, text);
    EXPECT_EQ(out, "x," + std::string(field)) << text;
  }
}

}  // namespace
}  // namespace veltra
