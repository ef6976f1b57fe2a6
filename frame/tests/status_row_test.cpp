// The status row of a record loop (frame/status_row.h): what is shown is
// formatted only when the screen can be seen, always as the last show left
// it, in its place and colours, and whatever is left is drawn when the row
// goes.
#include "frame/status_row.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/support.h"

namespace orbix {
namespace {

struct Shown {
  std::string client;
  long read = 0;
};

class StatusRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f_.ctx.normal_colors = {7, 1};
    f_.options.highlight_colors = {15, 3};
    f_.options.message_colors = {14, 4};
    f_.console = platform::make_script_console("", "");
  }
  std::string row(int r) const {
    std::string s;
    for (int c = 1; c <= platform::screen_cols; ++c) s += static_cast<char>(f_.console->char_at(r, c));
    return s;
  }
  std::string format(const Shown& s) {
    ++formats_;
    return s.client + " " + std::to_string(s.read);
  }

  Frame f_;
  int formats_ = 0;
};

TEST_F(StatusRowTest, ARowIsFormattedOnlyWhenSeenAndShowsTheLastShow) {
  StatusRow<Shown> status{f_, {.row = 21, .col = 3}, [this](const Shown& s) { return format(s); }};
  for (long n = 1; n <= 1000; ++n) {
    status.show([&](Shown& s) {
      s.client = "C001";
      s.read = n;
    });
  }
  EXPECT_EQ(formats_, 0);
  // Asking for a cell is looking at the screen.
  EXPECT_EQ(row(21).substr(0, 12), "  C001 1000 ");
  EXPECT_EQ(formats_, 1);
  EXPECT_EQ(f_.console->colors_at(21, 3), std::make_pair(15, 3));
  EXPECT_EQ(f_.console->colors_at(21, 2), std::make_pair(7, 0));  // nothing drawn before its column
  // The normal colours are set again after a highlighted row.
  put_text(f_, 5, 1, "x");
  EXPECT_EQ(f_.console->colors_at(5, 1), std::make_pair(7, 1));
  // Seen once, it is not drawn again until shown again.
  EXPECT_EQ(row(21).substr(0, 12), "  C001 1000 ");
  EXPECT_EQ(formats_, 1);
}

TEST_F(StatusRowTest, TheMessageColoursStaySetAndWhatIsLeftIsDrawnWhenTheRowGoes) {
  {
    StatusRow<Shown> status{f_, {.row = 24, .col = 1, .colors = StatusColors::message},
                            [this](const Shown& s) { return format(s); }};
    status.show([](Shown& s) {
      s.client = "ALL";
      s.read = 7;
    });
    EXPECT_EQ(formats_, 0);
  }
  EXPECT_EQ(formats_, 1);
  EXPECT_EQ(row(24).substr(0, 6), "ALL 7 ");
  EXPECT_EQ(f_.console->colors_at(24, 1), std::make_pair(14, 4));
  put_text(f_, 5, 1, "x");
  EXPECT_EQ(f_.console->colors_at(5, 1), std::make_pair(14, 4));
}

TEST_F(StatusRowTest, AFailingDrawingLeavesTheDestructorQuietly) {
  const auto fails = [](const Shown&) -> std::string { throw std::runtime_error("no"); };
  const auto leave_a_row = [&] {
    StatusRow<Shown> status{f_, {.row = 21}, fails};
    status.show([](Shown& s) { s.read = 1; });
  };
  EXPECT_NO_THROW(leave_a_row());
  Frame without_console;
  EXPECT_NO_THROW(draw_deferred_quietly(without_console));
}

}  // namespace
}  // namespace orbix
