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
  EXPECT_EQ(text.rfind("\rMOINSERT import: 0 of 3 records (", 0), 0u) << text;
  EXPECT_EQ(text.find("1 of 3"), std::string::npos) << text;
  EXPECT_NE(text.find("\rMOINSERT import: 3 records in "), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
  std::fclose(f);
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
