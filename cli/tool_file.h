// What every verb of the data tool (cli/data_tool.h) stands on: a file name
// checked before it goes into a path, the record layout of a file, the
// record manager's options for a data directory, and one file opened through
// the record manager with its failures said as the tool says them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cli/data_tool.h"
#include "frame/file_access.h"
#include "frame/layouts.h"
#include "platform/records/record_manager.h"

namespace orbix::cli::detail {

// The name as a path takes it, upper-cased: only letters, digits and a
// trailing '?' (the station). Throws DataToolError.
std::string checked_name(std::string_view name);
// The record layout of the file `name`. Throws DataToolError when it has none.
const Layout& layout_of(const std::string& name);
// The record manager's options for the data directory and station of `options`.
platform::RecordManagerOptions rm_options(const DataOptions& options);
bool file_exists(const std::string& path);
// The records the data part of `name` holds, by its size (0 when unknown):
// the total a progress line counts towards.
long records_in(const DataOptions& options, const std::string& name);

// One file opened through the record manager for a verb of the tool.
class ToolFile {
 public:
  ToolFile(const DataOptions& options, std::string name)
      : rm_(std::make_unique<platform::RecordManager>(rm_options(options))), name_(std::move(name)) {
    pb_.rm_file_name = name_;
    call(platform::op_open);
  }
  ~ToolFile() { close_quietly(); }

  int call(int op, int key_number = 0) {
    pb_.rm_operation = static_cast<int16_t>(op);
    pb_.rm_key_number = static_cast<int16_t>(key_number);
    pb_.rm_error_number = 0;
    rm_->call(pb_);
    if (pb_.rm_error_number != 0) {
      std::string message = name_ + ": " + operation_name(op) + ": error " + std::to_string(pb_.rm_error_number);
      message += pb_.rm_error_message.empty() ? " (" + std::string(platform::rm_error_text(pb_.rm_error_number)) + ")"
                                              : ": " + pb_.rm_error_message;
      if (pb_.rm_error_number == platform::rm_error_partial_record)
        message += "; `orbix data repair " + name_ + "` moves the partial record to " + name_ + ".TAIL";
      throw DataToolError(message, pb_.rm_error_number);
    }
    return pb_.status;
  }

  // Appends the records of `source` as one import (RecordManager::insert_stream).
  int insert_stream(const platform::RecordSource& source, platform::StreamRefusal& refused) {
    rm_->insert_stream(pb_, source, refused);
    if (pb_.rm_error_number != 0)
      throw DataToolError(name_ + ": insert: error " + std::to_string(pb_.rm_error_number) + ": " + pb_.rm_error_message +
                              "; the file was left as it was",
                          pb_.rm_error_number);
    return pb_.status;
  }

  std::string& buffer() { return rm_->buffer(pb_.rm_file_number); }
  int record_length() const { return pb_.rm_record_length; }

  // Closes the file: its sync point (the writes on disk, when durable).
  // Throws DataToolError when that fails, so that a write the tool says is
  // done is on disk.
  void close() {
    const bool open = rm_ && pb_.rm_file_state[1] > 0;
    if (open) call(platform::op_close);
    rm_.reset();
  }
  // The same, for a verb that failed already or only read: nothing thrown.
  void close_quietly() noexcept {
    if (rm_ && pb_.rm_file_state[1] > 0) {
      pb_.rm_operation = platform::op_close;
      rm_->call(pb_);
    }
    rm_.reset();
  }

 private:
  std::unique_ptr<platform::RecordManager> rm_;
  std::string name_;
  platform::ParamBlock pb_;
};

// A failure of a maintenance call of the record manager
// (platform/records/rm_maintenance.h), whose text starts with `what` ("MOSPACE
// rebuild", "backup"), as the tool says it: "WHAT: error N: ...", the number
// kept.
DataToolError maintenance_error(const std::exception& failure, const std::string& what);

// A file whose records are not as long as its layout's cannot be read or
// written field by field: throws DataToolError naming both lengths.
void check_record_length(const ToolFile& file, const Layout& layout, const std::string& name);

}  // namespace orbix::cli::detail
