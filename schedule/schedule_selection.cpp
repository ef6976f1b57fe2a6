// The schedule selection and the scratch file (schedule/schedule_selection.h).
#include "schedule/schedule_selection.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frame/errors.h"
#include "frame/file_numbers.h"
#include "frame/layouts.h"
#include "frame/program_end.h"
#include "frame/record.h"
#include "platform/plain_file.h"

namespace orbix::schedule {

// Cuts the selection text into named fields and looks after the station's scratch file. The
// cutting uses a Record in memory with the scratch file's layout, so it works whether or not the
// file is open. ScratchFile pairs a descriptor with a program file number: open() obtains both,
// close() gives both back, and remove() goes by the path alone.
ScheduleSelection read_schedule_selection(std::string_view selection) {
  // The scratch file's record area: the selection placed in it, cut or
  // padded to the record's 50 characters.
  Record area(insch::layout);
  area.set_whole(selection);
  ScheduleSelection s;
  s.by = area.get(insch::sched_by);
  s.client_code = area.get(insch::sched_client_code);
  s.group_code = area.get(insch::sched_group_code);
  s.media_type = area.get(insch::sched_media_type);
  s.vendor_code = area.get(insch::sched_vendor_code);
  s.publication_code = area.get(insch::sched_publication_code);
  s.use_print_params = area.get(insch::sched_use_print_params);
  s.amount_basis = area.get(insch::sched_amount_basis);
  s.month_count = area.get(insch::sched_month_count);
  s.start_month = area.get(insch::sched_start_month);
  s.start_year = area.get(insch::sched_start_year);
  s.output = area.get(insch::sched_output);
  return s;
}

// Closes the descriptor only; the file number goes back through close().
ScratchFile::~ScratchFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string ScratchFile::path() const { return station_data_file(f_, std::string(insch::layout.file_name)); }

void ScratchFile::open() {
  if (fd_ >= 0) return;
  const std::string name = path();
  // Never through a symlink, a FIFO or a device planted in the data directory.
  const platform::PlainFile file = platform::open_plain_file(name, O_RDWR | O_CREAT);
  if (!file.ok())
    throw RuntimeError(error_report_file_io, "the schedule scratch file " + name + " cannot be opened: it " + file.why());
  fd_ = file.fd;
  number_ = free_file_number(f_);
}

void ScratchFile::close() {
  if (fd_ >= 0) ::close(fd_);
  // Resetting to -1 here and to 0 below marks both as given back, so a second close() or the
  // destructor does nothing more.
  fd_ = -1;
  if (number_ != 0) release_file_number(f_, number_);
  number_ = 0;
}

void ScratchFile::remove() { delete_quietly(path()); }

}  // namespace orbix::schedule
