// The progress line of the data tool: drawn in place on a terminal, ended
// with the count and the rate; nothing at all where standard error is no
// terminal (a script, a log, these tests' own runs).
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace orbix::cli {
namespace {

std::string written(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

TEST(Progress, OnATerminalTheLineIsRedrawnAndEndsWithCountAndRate) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    Progress p("MOINSERT import", 3, "records", f, true);
    p.step(0);
    p.step(1);  // within a tenth of a second: not drawn again
    p.finish(3);
  }
  const std::string text = written(f);
  EXPECT_EQ(text.rfind("\rMOINSERT import: 0 of 3 records, 0% (", 0), 0u) << text;
  EXPECT_EQ(text.find("1 of 3"), std::string::npos) << text;
  EXPECT_NE(text.find("\rMOINSERT import: 3 records in "), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
  std::fclose(f);
}

// The share done in whole percents, which say 100 only at the end; a total
// that is not known shows none.
TEST(Progress, TheLineGivesTheShareDoneInWholePercents) {
  struct Case {
    long total, done;
    std::string line;
  } cases[] = {
      {3, 2, "demo data: 2 of 3 records, 66% ("},
      {1000, 999, "demo data: 999 of 1000 records, 99% ("},
      {1000000, 999999, "demo data: 999999 of 1000000 records, 99% ("},
      {4, 4, "demo data: 4 of 4 records, 100% ("},
      {0, 5, "demo data: 5 of 0 records ("},
      {1, 0, "demo data: 0 of 1 record, 0% ("},
  };
  for (const Case& c : cases) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
      Progress p("demo data", c.total, "records", f, true);
      p.step(c.done);
      std::fflush(f);
    }
    const std::string text = written(f);
    EXPECT_EQ(text.rfind("\r" + c.line, 0), 0u) << text;
    std::fclose(f);
  }
}

TEST(Progress, NothingWhereStandardErrorIsNoTerminal) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    Progress p("MOINSERT export", 3, "records", f, false);
    p.step(0);
    p.finish(3);
  }
  EXPECT_EQ(written(f), "");
  std::fclose(f);
}

}  // namespace
}  // namespace orbix::cli
