// BUYSLIPS: the insertion order run (orders/buyslips.h).
#include "frame/error_exits.h"
#include "frame/file_numbers.h"
#include "frame/program.h"
#include "frame/program_end.h"
#include "orders/buyslips.h"

int main(int argc, char** argv) {
  namespace o = orbix::orders;
  return orbix::run_program({.name = o::program_name,
                             .main = o::buyslips_main,
                             .close_files = o::buyslips_close_files,
                             .error_exit = o::buyslips_error_exit}, argc, argv);
}
