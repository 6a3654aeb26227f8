// The converter's path limit at its edge: 259 characters as the system counts them are taken,
// 260 are refused as a path no file can have, before anything is opened.
#include "converter/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace veltra {
namespace {

TEST(WithinPathLimit, TakesAPathOf259CharactersAndRefuses260) {
  struct Case {
    std::string path;
    bool taken;
  } cases[] = {
    {"", true},
    {"exports/" + std::string(251, 'x'), true},  // 259
    {std::string(258, 'x') + "/", true},
    {"exports/" + std::string(252, 'x'), false},  // 260
    {std::string(4096, 'x'), false},
#if !defined(_WIN32)
    // POSIX counts bytes: 257 letters and an e with acute accent of two bytes are 259.
    {std::string(257, 'x') + "\xC3\xA9", true},
    {std::string(258, 'x') + "\xC3\xA9", false},
#endif
  };
  for (const Case& c : cases) {
    Failure failure;
    EXPECT_EQ(WithinPathLimit(c.path, failure), c.taken) << c.path.size();
    if (c.taken) {
      EXPECT_EQ(failure.kind, FailureKind::None) << c.path.size();
    } else {
      EXPECT_EQ(failure.kind, FailureKind::InOut) << c.path.size();
      EXPECT_EQ(failure.error.condition, platform::Condition::PathTooLong);
      EXPECT_TRUE(failure.onOpen);
      EXPECT_EQ(failure.path, c.path);
    }
  }
}

}  // namespace
}  // namespace veltra
