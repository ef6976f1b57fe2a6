// The registry of record layouts (frame/layouts.h).
#include "frame/layouts.h"

#include <cmath>

#include "platform/names.h"

namespace orbix {

// k must lie in 1 to 80, as nothing here checks it; 81 would land on pos360.
int adidx_key_number(const Record& adidx_record, int k) {
  // Entries are four characters wide from position 40, so k = 2 starts at 44 and k = 80 at 356.
  Field number{"key_list", adidx::key_list.position + 4 * (k - 1), 4};
  return static_cast<int>(std::lround(adidx_record.number(number)));
}

const std::vector<const Layout*>& all_layouts() {
  // Built on the first call; the pointers stay valid because the layouts have static storage.
  static const std::vector<const Layout*> layouts = {
      &client::layout,   &mbtype::layout,   &advendor::layout, &mopubl::layout,   &mocamp::layout,
      &moprod::layout,   &mospace::layout,  &mocolors::layout, &moparams::layout, &moinsert::layout,
      &moprtext::layout, &moioctrl::layout, &moica::layout,    &adidx::layout,    &modayprt::layout,
      &mospot::layout,   &mobctext::layout, &apvendor::layout, &movmail::layout,
  };
  return layouts;
}

const Layout* find_layout(std::string_view name) {
  for (const Layout* layout : all_layouts()) {
    if (platform::same_name(layout->file_name, name)) return layout;
  }
  return nullptr;
}

}  // namespace orbix
