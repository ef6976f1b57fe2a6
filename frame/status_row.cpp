// The status row of a record loop (frame/status_row.h).
#include "frame/status_row.h"

namespace orbix {

void draw_status_text(Frame& f, const StatusPlace& place, std::string_view text) {
  if (place.colors == StatusColors::highlight) {
    set_highlight(f);
  } else {
    set_colors(f, f.options.message_colors);
  }
  put_text(f, place.row, place.col, text);
  if (place.colors == StatusColors::highlight) set_normal(f);
}

void draw_deferred_quietly(Frame& f) noexcept {
  // Drawing a row allocates at most; nothing leaves a destructor.
  try {
    draw_deferred(f);
  } catch (...) {
  }
}

}  // namespace orbix
