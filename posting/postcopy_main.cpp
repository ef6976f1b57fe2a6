// POSTCOPY: the posting report reprint (posting/postcopy.h).
#include "frame/program.h"
#include "posting/postcopy.h"

int main(int argc, char** argv) {
  return orbix::run_program<orbix::posting::Postcopy>(orbix::posting::program_name, argc, argv);
}
