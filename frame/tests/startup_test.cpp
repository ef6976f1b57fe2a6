// The start-up: the context check and the unpacking of system_options.
#include "frame/startup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frame/errors.h"
#include "frame/program.h"
#include "frame/text.h"
#include "testkit/support.h"

namespace orbix {
namespace {

// A system_options text of `length` blanks with the given codes at positions.
std::string options_with(std::initializer_list<std::pair<size_t, int>> codes, size_t length = 159) {
  // Positions count from 1 as in the option layout, hence pos - 1. Blanks fill whatever is not
  // named.
  std::string text(length, ' ');
  for (auto [pos, code] : codes) text[pos - 1] = static_cast<char>(code);
  return text;
}

// Returns 0 when nothing is thrown. Only RuntimeError is caught, so a ProgramStop from start_up
// would fail the test instead of passing as a number.
int error_number_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const RuntimeError& e) {
    return e.number();
  }
  return 0;
}

// Neighbouring positions hold different codes, so a value read one place off is noticed. Part of
// the result is returned; the normal colours and both spare pairs are written into the context.
TEST(StartUp, UnpacksEveryOptionIntoTheFrameAndTheContext) {
  SharedContext ctx;
  ctx.system_options = options_with({{1, 1}, {62, 14}, {63, 1}, {64, 2}, {65, 3}, {66, 9}, {67, 7}, {68, 0},
                                     {69, 4}, {70, 5}, {71, 15}, {72, 4}, {73, 11}, {74, 6}, {106, 0}});
  set_text_at(ctx.system_options, 2, "W7 ");
  SystemOptions o = unpack_system_options(ctx);
  EXPECT_EQ(o.network_mode, 1);
  EXPECT_EQ(o.station_suffix, "W7 ");  // the trailing blank is kept
  EXPECT_EQ(o.frame_colors, (ColorPair{14, 1}));
  EXPECT_EQ(o.frame_border, 9);
  EXPECT_EQ(o.message_colors, (ColorPair{15, 4}));
  EXPECT_EQ(o.highlight_colors, (ColorPair{11, 6}));
  EXPECT_EQ(o.date_order, 0);
  EXPECT_EQ(ctx.spare_colors, (ColorPair{2, 3}));
  EXPECT_EQ(ctx.normal_colors, (ColorPair{7, 0}));
  EXPECT_EQ(ctx.spare_colors_2, (ColorPair{4, 5}));

  // Indexes count from 0: 105 is position 106, the date order, and 0 is position 1, the network
  // mode.
  ctx.system_options[105] = 1;
  ctx.system_options[0] = 2;
  o = unpack_system_options(ctx);
  EXPECT_EQ(o.date_order, 1);
  EXPECT_EQ(o.network_mode, 2);
}

// Both faults are present at first, and the missing entry code must win. Once it is filled in, the
// same empty options give their own error, and a text of exactly 106 characters is enough.
TEST(StartUp, EmptyEntryCodeIsError245BeforeTheOptionsAreLookedAt) {
  testkit::TempDir dir("orbix-startup");
  Frame f;
  f.ctx.data_path = dir.slash();
  f.ctx.system_options = "";  // would be 247 if it were looked at
  EXPECT_EQ(error_number_of([&] { start_up(f); }), error_no_context);
  f.ctx.entry_code.assign(1, '2');  // = "2" draws a false -Wrestrict alarm from g++ 12 at -O3
  EXPECT_EQ(error_number_of([&] { start_up(f); }), error_options_too_short);
  f.ctx.system_options = options_with({{106, 1}}, 106);
  set_text_at(f.ctx.system_options, 2, "ABC");
  EXPECT_EQ(error_number_of([&] { start_up(f); }), 0);
  EXPECT_EQ(f.options.station_suffix, "ABC");
  EXPECT_EQ(f.options.date_order, 1);
}

// A forked child plays the other session, because the station has to be held by a different
// process. The pipe tells the parent when the child has finished its start-up, so the parent's
// attempt cannot come too early.
TEST(StartUp, HoldsTheStationAndEndsAtOnceWhenAnotherSessionHoldsIt) {
  testkit::TempDir dir("orbix-startup");
  auto set_up = [&](Frame& f) {
    f.program_name = "CODEBOOK";
    f.ctx.entry_code.assign(1, '1');
    f.ctx.data_path = dir.slash();
    f.ctx.system_options = options_with({{106, 1}}, 106);
    set_text_at(f.ctx.system_options, 2, "AB ");
  };
  // The other session: a process that ran the start-up on the same station.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    Frame f;
    set_up(f);
    // 'y' means the station is held, 'n' that start_up returned without it, 'e' that it threw. The
    // parent's '?' remains if the child ends without writing.
    char answer = 'e';
    try {
      start_up(f);
      answer = f.station_lock.held() ? 'y' : 'n';
    } catch (...) {
    }
    [[maybe_unused]] auto n = ::write(ready[1], &answer, 1);
    // The child stays here to keep the station until it is killed, and must never return into the
    // test runner.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char answer = '?';
  [[maybe_unused]] auto n = ::read(ready[0], &answer, 1);
  ::close(ready[0]);
  EXPECT_EQ(answer, 'y');

  Frame f;
  set_up(f);
  try {
    start_up(f);
    // ADD_FAILURE lets the test go on to kill and collect the child; FAIL would return and leave
    // it running.
    ADD_FAILURE() << "the station was taken twice";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.status, 1);
    // The suffix "AB " appears without its padding blank, and the process named is the child.
    EXPECT_EQ(stop.message, "CODEBOOK: station AB is in use (process " + std::to_string(other) + ")");
  }
  // A refused start-up must leave the frame without a lock.
  EXPECT_FALSE(f.station_lock.held());
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  // The child has been killed and waited for, so it no longer exists and the station is free. The
  // same frame can start after its refusal.
  start_up(f);
  EXPECT_TRUE(f.station_lock.held());
}

// One character short of the position needed last. The message must give the length found, here
// 105.
TEST(StartUp, OptionsTooShortForPosition106AreAClearError) {
  SharedContext ctx;
  ctx.system_options = std::string(105, '\x01');
  try {
    unpack_system_options(ctx);
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), error_options_too_short);
    EXPECT_NE(std::string(e.what()).find("105 characters"), std::string::npos) << e.what();
  }
}

// A suffix needs a letter or digit first, and blanks may only follow: "A  " passes, " 01" and "0
// 1" do not. It becomes part of file names such as REPORT.001, where a slash would change the
// path.
TEST(StartUp, StationSuffixIsOneToThreeLettersOrDigitsPaddedWithBlanks) {
  struct Case {
    std::string suffix;
    bool accepted;
  };
  // The suffixes with a zero byte carry an explicit length, or they would end at it. "\xff" stands
  // apart from "AB" because A and B would otherwise be read as further hex digits.
  const Case cases[] = {
      {"ABC", true},  {"w12", true},  {"A  ", true},  {"07 ", true},  {"   ", false}, {" 01", false},
      {"0 1", false}, {"../", false}, {"A/B", false}, {"A.B", false}, {"A*?", false},
      {std::string("A\0B", 3), false}, {std::string("A\0 ", 3), false}, {"\xff" "AB", false}, {"A\tB", false},
  };
  for (const auto& c : cases) {
    SharedContext ctx;
    // The text is long enough and has a date order, so a refusal can be put down to the suffix.
    ctx.system_options = options_with({{106, 1}});
    set_text_at(ctx.system_options, 2, c.suffix);
    int number = error_number_of([&] { unpack_system_options(ctx); });
    EXPECT_EQ(number, c.accepted ? 0 : error_bad_station_suffix) << "suffix \"" << c.suffix << "\"";
  }
}

}  // namespace
}  // namespace orbix
