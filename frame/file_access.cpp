// The access routines of the record-manager files (frame/file_access.h).
#include "frame/file_access.h"

#include <algorithm>

#include "frame/errors.h"
#include "frame/screen.h"
#include "platform/records/rm_maintenance.h"

namespace orbix {

namespace {

struct MarkEntry {
  std::string_view file;
  Field field;
  std::string_view mark;
};

// The lookup-failure marks, as the table at the top of file_access.h.
const MarkEntry marks[] = {
    {"CLIENT", client::client_name, not_in_file_mark},
    {"ADVENDOR", advendor::vendor_name, not_in_file_mark},
    {"MOPUBL", mopubl::publication_name, not_in_file_mark},
    {"MOSPACE", mospace::space_description, not_in_file_mark},
    {"MOCOLORS", mocolors::color_description, not_in_file_mark},
    {"MBTYPE", mbtype::media_type_name, not_in_media_type_file_mark},
    {"APVENDOR", apvendor::vendor_name, not_in_file_mark},
};

}  // namespace

std::string status_text(int status) { return std::string(platform::status_text(status)); }

std::string operation_name(int operation) {
  const std::string_view text = platform::operation_text(operation);
  if (text == "operation") return "operation " + std::to_string(operation);
  return std::string(text);
}

FileAccess::FileAccess(Frame& frame, const Layout& layout)
    : rec(layout), frame_(frame), name_(layout.file_name) {
  for (const MarkEntry& m : marks) {
    if (m.file == name_) {
      mark_field_ = m.field;
      has_mark_ = true;
      mark_ = m.mark;
    }
  }
  media_type_file_ = name_ == "MBTYPE";
}

void FileAccess::forget_open() {
  file_state_[0] = file_state_[1] = 0;
  file_number_ = 0;
  record_manager_ = nullptr;
}

std::string* FileAccess::open_buffer() {
  if (file_state_[1] <= 0) return nullptr;
  // An open of another record manager (this one was destroyed with a
  // transfer, or replaced) or one that was closed directly is over.
  if (!frame_.rm || frame_.rm.get() != record_manager_ || frame_.rm_generation != rm_generation_) {
    forget_open();
    return nullptr;
  }
  std::string* buffer = frame_.rm->find_buffer(file_number_, file_state_[1]);
  if (!buffer) forget_open();
  return buffer;
}

// Copies `from` over `to` at `to`'s length, blanks where `from` is shorter.
static void copy_record(const std::string& from, std::string& to) {
  const size_t n = std::min(from.size(), to.size());
  std::copy_n(from.begin(), n, to.begin());
  std::fill(to.begin() + static_cast<std::ptrdiff_t>(n), to.end(), ' ');
}

int FileAccess::access() {
  ParamBlock& pb = frame_.pb;
  if (media_type_file_ && frame_.ctx.media_type_file_flag == 0) {
    pb.status = 0;
    return 0;
  }

  // The record goes into the record manager's buffer of the open, and the
  // call's result comes back into the record: the record never points into
  // the record manager (frame/record.h). get_next, the read of every record
  // of a pass, takes nothing from the buffer: nothing goes in, and the
  // record comes back only when one was read (a get_next that found none
  // leaves the buffer as it was, and so the record).
  const bool read_on = pb.rm_operation == platform::op_get_next;
  std::string* buffer = open_buffer();
  if (buffer && !read_on) copy_record(rec.bytes(), *buffer);

  pb.rm_file_name = name_;
  pb.rm_file_state[0] = file_state_[0];
  pb.rm_file_state[1] = file_state_[1];
  pb.rm_file_number = file_number_;
  pb.rm_record_length = record_length_;
  pb.network_mode = static_cast<int16_t>(frame_.options.network_mode);
  pb.rm_error_number = 0;
  platform::RecordManager& rm = record_manager(frame_);
  rm.call(pb);
  file_state_[0] = pb.rm_file_state[0];
  file_state_[1] = pb.rm_file_state[1];

  if (pb.rm_error_number != 0) {
    std::string detail = name_ + ": " + operation_name(pb.rm_operation);
    if (!pb.rm_error_message.empty()) detail += ": " + pb.rm_error_message;
    throw RuntimeError(pb.rm_error_number, detail);
  }

  const int op = pb.rm_operation;
  if (pb.status == 0 && (op == platform::op_open || op == platform::op_create)) {
    file_number_ = pb.rm_file_number;
    record_length_ = pb.rm_record_length;
    record_manager_ = &rm;
    rm_generation_ = frame_.rm_generation;
    // The buffer starts as the record held it, so that key fields set before
    // the open stay and no byte of a record to insert is left undefined; the
    // record takes the file's record length.
    std::string& opened = rm.buffer(file_number_);
    copy_record(rec.bytes(), opened);
    rec.bytes() = opened;
  } else if (file_state_[1] <= 0) {
    // Closed (or never open): the record keeps the last contents.
    forget_open();
  } else if (read_on && pb.status != 0) {
    // Nothing read: the record keeps what the program holds.
  } else if (std::string* after = rm.find_buffer(file_number_, file_state_[1])) {
    if (read_on && after->size() == rec.bytes().size()) {
      // The record read along the key changes places with what the record
      // held: the buffer's bytes are read by no call before they are set
      // again (every other call copies the record in first, a get_next
      // reads the next record over them), so one copy of each record of
      // a pass is saved.
      rec.bytes().swap(*after);
    } else {
      copy_record(*after, rec.bytes());
    }
  }

  if (has_mark_ && op == platform::op_get_equal && pb.status != 0) {
    rec.set(mark_field_, mark_);
  }
  return pb.status;
}

void make_writes_durable(Frame& frame) {
  if (!frame.rm) return;
  platform::ParamBlock pb;
  frame.rm->sync_point(pb);
  // The point syncs every written file at once: the text names the one that
  // failed, and the call is the sync, not the program's last access.
  if (pb.rm_error_number != 0)
    throw RuntimeError(pb.rm_error_number, pb.rm_error_message, FailedCall{pb.rm_file_name, direct_sync});
}

int FileAccess::open() {
  frame_.pb.rm_operation = platform::op_open;
  const int status = access();
  // A station that may only read the data directory, reading a file
  // through an index part of its own: said once in the program's run, on
  // row 23, below the processing status and clear of the message lines,
  // which the print prompts take.
  static bool said = false;
  if (const std::string note = platform::RecordManager::take_private_index_note();
      !note.empty() && !said && frame_.console) {
    said = true;
    set_highlight(frame_);
    put_text(frame_, 23, 1, note.substr(0, 79));
    set_normal(frame_);
  }
  return status;
}

int FileAccess::create(const std::string& create_definition, CreateSync sync) {
  frame_.pb.rm_operation = platform::op_create;
  frame_.pb.create_definition = create_definition;
  frame_.pb.rm_unsynced_work_file = sync == CreateSync::unsynced_work_file;
  int status = access();
  frame_.pb.rm_unsynced_work_file = false;
  return status;
}

int FileAccess::close() {
  frame_.pb.rm_operation = platform::op_close;
  return access();
}

namespace {
int keyed(Frame& f, FileAccess& file, int16_t op, int key_number) {
  f.pb.rm_operation = op;
  f.pb.rm_key_number = static_cast<int16_t>(key_number);
  return file.access();
}
}  // namespace

int FileAccess::get_equal(int key_number) { return keyed(frame_, *this, platform::op_get_equal, key_number); }
int FileAccess::get_ge(int key_number) { return keyed(frame_, *this, platform::op_get_ge, key_number); }
int FileAccess::get_first(int key_number) { return keyed(frame_, *this, platform::op_get_first, key_number); }
int FileAccess::get_next(int key_number) { return keyed(frame_, *this, platform::op_get_next, key_number); }

int FileAccess::get_position(RecordPlace& place) {
  frame_.pb.rm_operation = platform::op_get_position;
  const int status = access();
  if (status == 0) {
    place.position = frame_.pb.rm_position;
    place.key_value = frame_.pb.rm_key_value;
  }
  return status;
}

int FileAccess::get_direct(int key_number, const RecordPlace& place) {
  frame_.pb.rm_operation = platform::op_get_direct;
  frame_.pb.rm_key_number = static_cast<int16_t>(key_number);
  frame_.pb.rm_position = place.position;
  frame_.pb.rm_key_value = place.key_value;
  return access();
}

int FileAccess::insert() {
  frame_.pb.rm_operation = platform::op_insert;
  return access();
}

int FileAccess::begin_load() {
  frame_.pb.rm_operation = platform::op_begin_load;
  return access();
}

int FileAccess::load() {
  frame_.pb.rm_operation = platform::op_load;
  return access();
}

int FileAccess::end_load() {
  frame_.pb.rm_operation = platform::op_end_load;
  return access();
}

int FileAccess::update() {
  frame_.pb.rm_operation = platform::op_update;
  return access();
}

int FileAccess::remove() {
  frame_.pb.rm_operation = platform::op_delete;
  return access();
}

std::string data_part_path(const Frame& f, std::string_view file_name) {
  return platform::data_part_path(record_manager_options(f), file_name);
}

void rebuild_index(const Frame& f, std::string_view file_name) {
  platform::rebuild_index(record_manager_options(f), file_name);
}

void close_open_files(std::span<FileAccess* const> files) {
  for (FileAccess* file : files) {
    if (file->is_open()) file->close();
  }
}

}  // namespace orbix
