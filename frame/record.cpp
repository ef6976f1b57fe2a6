// Record buffers and field views (frame/record.h).
#include "frame/record.h"

#include <algorithm>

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
  return text_at(bytes_, static_cast<size_t>(field.position), static_cast<size_t>(field.width));
}

std::string_view Record::view(Field field) const {
  const size_t start = std::min(static_cast<size_t>(field.position - 1), bytes_.size());
  return std::string_view(bytes_).substr(start, static_cast<size_t>(field.width));
}

void Record::set(Field field, std::string_view value) {
  std::string& d = bytes_;
  size_t start = static_cast<size_t>(field.position - 1);
  for (size_t i = 0; i < static_cast<size_t>(field.width) && start + i < d.size(); ++i) {
    d[start + i] = i < value.size() ? value[i] : ' ';
  }
}

double Record::number(Field field) const { return numeric_value(view(field)); }

// The blanks a short record lacks would change neither answer.
bool Record::is_blank(Field field) const { return orbix::is_blank(view(field)); }

void Record::set_whole(std::string_view value) {
  std::string& d = bytes_;
  for (size_t i = 0; i < d.size(); ++i) d[i] = i < value.size() ? value[i] : ' ';
}

}  // namespace orbix
