// Direct access to a data part and its replacement whole (frame/data_part_copy.h).
#include "frame/data_part_copy.h"

#include <stdexcept>

#include "frame/errors.h"
#include "platform/records/data_part_swap.h"
#include "platform/records/record_manager.h"

namespace orbix {

namespace {

using Call = platform::DataPartError::Call;

int direct_operation(Call call, int otherwise) {
  switch (call) {
    case Call::open: return direct_open;
    case Call::create: return direct_create;
    case Call::read: return direct_read;
    case Call::write: return direct_write;
    case Call::sync: return direct_sync;
    case Call::lock: return direct_open;  // the writer lock is taken as part of the open
    case Call::state: return direct_state;
    case Call::permissions: return direct_set_permissions;
    case Call::rename: return direct_rename;
    case Call::unknown: break;
  }
  return otherwise;
}

// The failure as a run-time error that carries its call: the file it was
// on, by its name in the data directory, and its operation. A failure that
// does not say its call is taken as `file` and `operation`, what the caller
// was doing.
[[noreturn]] void raise(const platform::DataPartError& e, const std::string& data_path, const std::string& file,
                        int operation) {
  std::string name = e.path().empty() ? file : e.path();
  if (!data_path.empty() && name.compare(0, data_path.size(), data_path) == 0) name.erase(0, data_path.size());
  const FailedCall call{name, direct_operation(e.call(), operation)};
  if (e.kind() == platform::DataPartError::Kind::marking) throw RuntimeError(error_mark_shared, e.what(), call);
  throw RuntimeError(platform::rm_error_io, e.what(), call);
}

// NAME.DAT -> NAME.TAIL, in the case the data part has on disk.
std::string tail_name(const std::string& data_part) {
  // Only an exact ".dat" gives ".tail"; another ending, even ".Dat", gives ".TAIL". The last four
  // characters are cut whatever they are, and a shorter name is kept whole.
  const bool lower = data_part.size() >= 4 && data_part.compare(data_part.size() - 4, 4, ".dat") == 0;
  const std::string base = data_part.size() >= 4 ? data_part.substr(0, data_part.size() - 4) : data_part;
  return base + (lower ? ".tail" : ".TAIL");
}

}  // namespace

DataPartCopy::DataPartCopy(Frame& frame, std::string_view file_name, std::string_view copy_name, int record_length)
    : f_(frame), record_length_(record_length) {
  const platform::RecordManagerOptions options = record_manager_options(f_);
  data_directory_ = options.data_path;
  data_part_ = platform::data_part_path(options, file_name);
  copy_ = platform::data_part_path(options, copy_name);
  index_part_ = platform::index_part_path(options, file_name);
  tail_ = tail_name(data_part_);
}

// Defined here because the header only declares DataPartRewrite, and unique_ptr needs the complete
// type to delete it.
DataPartCopy::~DataPartCopy() = default;

bool DataPartCopy::open() {
  if (rewrite_) throw std::logic_error(data_part_ + " is already open");
  try {
    rewrite_ = platform::DataPartRewrite::open(data_part_, record_length_);
  } catch (const platform::DataPartError& e) {
    raise(e, data_directory_, data_part_, direct_open);
  }
  return rewrite_ != nullptr;
}

uint64_t DataPartCopy::record_count() const { return rewrite_ ? rewrite_->record_count() : 0; }
uint64_t DataPartCopy::tail_length() const { return rewrite_ ? rewrite_->tail_length() : 0; }

std::string_view DataPartCopy::read(uint64_t n) {
  if (!rewrite_) throw std::logic_error(data_part_ + " is not open");
  try {
    return rewrite_->read(n);
  } catch (const platform::DataPartError& e) {
    raise(e, data_directory_, data_part_, direct_read);
  }
}

void DataPartCopy::create_copy() {
  if (!rewrite_) throw std::logic_error(data_part_ + " is not open");
  try {
    rewrite_->create_copy(copy_);
  } catch (const platform::DataPartError& e) {
    raise(e, data_directory_, copy_, direct_create);
  }
}

void DataPartCopy::append(std::string_view record) {
  try {
    rewrite_->append(record);
  } catch (const platform::DataPartError& e) {
    raise(e, data_directory_, copy_, direct_write);
  }
}

uint64_t DataPartCopy::replace() {
  if (!rewrite_) throw std::logic_error(data_part_ + " is not open");
  try {
    const platform::ReplaceResult result = rewrite_->replace(tail_, index_part_);
    rewrite_.reset();
    return result.tail_bytes;
  } catch (const platform::DataPartError& e) {
    rewrite_.reset();
    raise(e, data_directory_, copy_, direct_rename);
  }
}

void DataPartCopy::close() noexcept { rewrite_.reset(); }

}  // namespace orbix
