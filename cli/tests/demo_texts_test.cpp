// The order texts of the demo set: each has one to three remark lines,
// filled from the first, so that the printed orders show texts of every
// length the form holds.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cli/demo_data.h"
#include "frame/layouts.h"

namespace orbix::cli {
namespace {

TEST(DemoTexts, EveryOrderTextHasOneToThreeRemarksFromTheFirstOn) {
  const DemoData data = build_demo_data(default_demo_scale, 2025);
  const auto it = data.files.find(std::string(moprtext::layout.file_name));
  ASSERT_NE(it, data.files.end());
  std::set<int> counts;
  for (const std::string& bytes : it->second) {
    Record t(moprtext::layout);
    t.set_whole(bytes);
    const bool filled[] = {!t.is_blank(moprtext::remarks_1), !t.is_blank(moprtext::remarks_2),
                           !t.is_blank(moprtext::remarks_3), !t.is_blank(moprtext::remarks_4)};
    int count = 0;
    while (count < 4 && filled[count]) ++count;
    for (int k = count; k < 4; ++k) EXPECT_FALSE(filled[k]) << "remark " << k + 1 << " after a blank one";
    counts.insert(count);
  }
  EXPECT_EQ(counts, (std::set<int>{1, 2, 3}));
}

}  // namespace
}  // namespace orbix::cli
