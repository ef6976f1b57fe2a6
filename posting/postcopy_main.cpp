// POSTCOPY: the posting report reprint (posting/postcopy.h).
#include "frame/error_exits.h"
#include "frame/file_numbers.h"
#include "frame/program.h"
#include "frame/program_end.h"
#include "posting/postcopy.h"

int main(int argc, char** argv) {
  namespace p = orbix::posting;
  return orbix::run_program({.name = p::program_name,
                             .main = p::postcopy_main,
                             .close_files = p::postcopy_close_files,
                             .error_exit = p::postcopy_error_exit}, argc, argv);
}
