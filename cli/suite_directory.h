// Where the `orbix` command finds the programs of the suite. In the build
// tree they are beside it (build/bin/). Installed, `orbix` is the one
// command in bin/ and the suite is in its own program directory,
// libexec/orbix/ (the installation's libexec directory, whichever the
// build was configured with), where the programs find each other beside
// themselves as in the build tree.
//
// ORBIX_BIN, when set, is the program directory and is left as it is.
// Otherwise the command in the build's program directory takes its own
// directory; one anywhere else takes the suite's directory as the
// installation places it relative to bin/ (ORBIX_SUITE_FROM_BIN, set by the
// build) when that directory is there, else its own directory; and it sets
// ORBIX_BIN to it, so that every program it starts, and every program those
// start, uses the same suite.
#pragma once

#include <string>

namespace orbix::cli {

// The program directory for a front command in `own_directory`, with
// ORBIX_BIN unset (above).
std::string suite_directory_beside(const std::string& own_directory);

// Sets ORBIX_BIN to the suite's directory unless it is set already (above).
void find_the_suite();

}  // namespace orbix::cli
