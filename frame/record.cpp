// Record buffers and field views (frame/record.h).
#include "frame/record.h"

#include <algorithm>
#include <cstring>

#include "frame/amounts.h"
#include "frame/text.h"

namespace orbix {

const Field* Layout::find(std::string_view name) const {
  for (const Field& f : fields) {
    if (f.name == name) return &f;
  }
  for (const Field& f : views) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

double numeric_value(std::string_view text) { return text_value(text); }

Record::Record(const Layout& layout) : layout_(&layout), bytes_(static_cast<size_t>(layout.record_length), ' ') {}

// A field that reaches past the end of the buffer (a record shorter than its
// layout cannot come from the record manager) reads as blanks there and is
// written only as far as the buffer goes.
std::string Record::get(Field field) const {
  std::string out(view(field));
  out.resize(static_cast<size_t>(field.width), ' ');
  return out;
}

// Copied and padded in blocks, as a record loop sets several fields per
// record; memmove, as a value may be a view of this record itself.
void Record::set(Field field, std::string_view value) {
  const size_t start = static_cast<size_t>(field.position - 1);
  if (start >= bytes_.size()) return;
  const size_t width = std::min(static_cast<size_t>(field.width), bytes_.size() - start);
  const size_t copied = std::min(width, value.size());
  if (copied > 0) std::memmove(bytes_.data() + start, value.data(), copied);
  std::fill_n(bytes_.data() + start + copied, width - copied, ' ');
}

double Record::number(Field field) const { return numeric_value(view(field)); }

// The blanks a short record lacks would change neither answer.
bool Record::is_blank(Field field) const { return orbix::is_blank(view(field)); }

void Record::set_whole(std::string_view value) {
  const size_t copied = std::min(bytes_.size(), value.size());
  if (copied > 0) std::memmove(bytes_.data(), value.data(), copied);
  std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(copied), bytes_.end(), ' ');
}

}  // namespace orbix
