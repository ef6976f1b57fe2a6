// The menu of the media-ordering suite (program `orbmenu`, the installation's
// `menu_program`; it also answers to ORBMENU and ORBIX, cli/menu_alias.h):
// the jobs by name, each started with the shared context set for it.
//
//   job                               starts     context set before the transfer
//   --------------------------------  ---------  ---------------------------------------
//   1 Print Insertion Orders          KELROPTS   report_program BUYSLIPS
//   2 Print Space Reservation Orders  KELROPTS   report_program HOLDSLIP
//   3 Print an Insertion Schedule     KELROPTS   report_program SKEDPREP
//   4 Print an Insertion Calendar     GRIDPRT1   report_program GRIDPRT1
//   5 Print Ad Material Closing List  KELROPTS   report_program DUEDATES
//   6 Print Code Lists                KELROPTS   report_program CODEBOOK
//   7 Verify the Broadcast Spot File  SPOTAUDT   report_program SPOTAUDT
//   8 Posting Run                     POSTRUN    -
//   9 Show the Printer Output         KELDISPL   report_program "LPT1" (the printer file)
//   0 Send orders by e-mail           orbix send -  (shown only when the context names an
//                                                 order outbox)
//
// Every job: entry_code "MENU", return_program := menu_program, selection
// emptied (a new form), program_title := the job's name. Keys: the job's
// digit, or Up/Down and Enter; F1 tells what the chosen job's program does
// (frame/program_help.h); Esc leaves to the shell. A job whose program of
// the suite is not installed is shown "(not installed)" and refused; a job
// that cannot be started is said on the message line and the menu stays.
// A job that comes back here says what it printed on the message line.
//
// The e-mail job is no transfer: the menu runs `orbix send --data DATA` (the
// front command beside the programs, or the installed one in bin/, or on
// PATH) as a process of its own, shows what it said on the screen, and
// comes back to the menu after a key. Without an outbox the menu is as it
// always was.
//
// Below the jobs the menu says where printer output lands when LPT1: is a
// file (host/printer_file.h, platform/devices/lpt1.h), and E empties that file after a Y. At the
// start it checks the printer setting and warns when it cannot work: a
// file in a missing or read-only directory, a print program not found.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <string>
#include <vector>

#include "frame/job_note.h"
#include "frame/program.h"
#include "frame/program_end.h"
#include "frame/screen.h"
#include "host/entry_form.h"
#include "host/keys.h"
#include "host/printer_file.h"
#include "host/report_forms.h"
#include "platform/plain_file.h"

namespace {

using namespace orbix;

struct Job {
  std::string title;
  std::string program;         // started by the transfer
  std::string report_program;  // "" = left as it is
  std::string leads_to;        // the program of the suite the job ends in ("" = none)
  std::string also_needs = {};  // a further program of the suite the job runs ("" = none)
  bool send_mail = false;       // runs `orbix send` instead of a transfer
};

const std::vector<Job> suite_jobs = {
    {"Print Insertion Orders", "KELROPTS", "BUYSLIPS", "BUYSLIPS"},
    {"Print Space Reservation Orders", "KELROPTS", "HOLDSLIP", "HOLDSLIP"},
    {"Print an Insertion Schedule", "KELROPTS", "SKEDPREP", "SKEDPREP", "SKEDPRNT"},
    {"Print an Insertion Calendar", "GRIDPRT1", "GRIDPRT1", "GRIDPRT2"},
    {"Print Ad Material Closing List", "KELROPTS", "DUEDATES", "DUEDATES"},
    {"Print Code Lists", "KELROPTS", "CODEBOOK", "CODEBOOK"},
    {"Verify the Broadcast Spot File", "SPOTAUDT", "SPOTAUDT", "SPOTAUDT"},
    {"Posting Run", "POSTRUN", "", "POSTCOPY"},
    {"Show the Printer Output", "KELDISPL", "LPT1", ""},
};
const Job send_mail_job = {"Send orders by e-mail", "", "", "", "", true};
constexpr size_t printer_job = 8;

const std::vector<Job> jobs_with_mail = [] {
  std::vector<Job> all = suite_jobs;
  all.push_back(send_mail_job);
  return all;
}();

// The jobs of this menu: the suite's, and the e-mail job when the context
// names an order outbox.
const std::vector<Job>& menu_jobs(const Frame& f) { return f.ctx.order_outbox.empty() ? suite_jobs : jobs_with_mail; }

// The rows of the jobs: two apart from row 5, or from row 4 when the e-mail
// job makes ten.
int job_row(const Frame& f, size_t i) { return (menu_jobs(f).size() > 9 ? 4 : 5) + 2 * static_cast<int>(i); }
constexpr int job_col = 24;

// The key of job i: its number, 0 for the tenth.
char job_key(size_t i) { return static_cast<char>(i == 9 ? '0' : '1' + i); }

bool file_exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether a program of the suite is installed ("" = none asked for).
bool installed(const std::string& program) {
  if (program.empty()) return true;
  try {
    platform::check_transfer_target(program);
    return true;
  } catch (const platform::TransferError&) {
    return false;
  }
}

// The front command `orbix`: beside the programs (a build), in bin/ beside
// libexec/orbix/ (an installation), or on PATH; "" when none is found.
std::string front_command() {
  const std::string dir = platform::program_directory();
  for (const std::string& candidate : {dir + "/orbix", dir + "/../../bin/orbix"}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  const char* search = std::getenv("PATH");
  std::string dirs = search ? search : "/usr/bin:/bin";
  for (size_t from = 0; from <= dirs.size();) {
    size_t to = dirs.find(':', from);
    if (to == std::string::npos) to = dirs.size();
    const std::string candidate = (to > from ? dirs.substr(from, to - from) : ".") + "/orbix";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    from = to + 1;
  }
  return "";
}

// Whether the program of the suite that job i ends in is installed.
bool job_available(const Job& job) {
  if (job.send_mail) return !front_command().empty();
  return installed(job.leads_to);
}

void draw_job(Frame& f, size_t i, bool current) {
  if (current) {
    set_colors(f, f.options.message_colors);
  } else {
    set_normal(f);
  }
  std::string text = " ";
  text += job_key(i);
  text += "  ";
  text += menu_jobs(f)[i].title;
  text.resize(36, ' ');
  put_text(f, job_row(f, i), job_col, text);
  set_normal(f);
  put_text(f, job_row(f, i), job_col + 37, job_available(menu_jobs(f)[i]) ? std::string(16, ' ') : "(not installed) ");
}

// What is wrong with the printer setting, or "" when it can work: the
// directory of a printer file must be there and writable, a print program
// must be found.
std::string printer_problem(const Frame& f) {
  const platform::Lpt1Route route = printer_route(f);
  if (route.kind == platform::Lpt1Route::Kind::program) {
    if (route.program.empty()) return "The printer setting names no print program.";
    const std::string& program = route.program.front();
    if (program.find('/') != std::string::npos) {
      return ::access(program.c_str(), X_OK) == 0 ? "" : "The print program " + program + " is not there.";
    }
    const char* search = std::getenv("PATH");
    std::string dirs = search ? search : "/usr/bin:/bin";
    for (size_t from = 0; from <= dirs.size();) {
      size_t to = dirs.find(':', from);
      if (to == std::string::npos) to = dirs.size();
      const std::string dir = to > from ? dirs.substr(from, to - from) : ".";
      if (::access((dir + "/" + program).c_str(), X_OK) == 0) return "";
      from = to + 1;
    }
    return "The print program " + program + " is not installed.";
  }
  const std::string& path = route.file;
  if (::access(path.c_str(), F_OK) == 0) {
    return ::access(path.c_str(), W_OK) == 0 ? "" : "The printer file " + path + " cannot be written.";
  }
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "No such directory for the printer file: " + dir;
  if (::access(dir.c_str(), W_OK) != 0) return "The printer file cannot be made in " + dir + ".";
  return "";
}

void draw_printer_note(Frame& f) {
  const platform::Lpt1Route route = printer_route(f);
  const std::string path = host::printer_file_path(f);
  set_highlight(f);
  if (path.empty()) {
    // A long print command goes on a row of its own, cut at the screen's edge.
    const std::string program = route.setting.substr(1);
    const std::string line = "Printer output goes to the print program " + program + ".";
    if (line.size() <= 77) {
      put_text(f, 23, 3, line);
    } else if (menu_jobs(f).size() > 9) {
      // Row 22 holds the tenth job: the command keeps its start on row 23.
      put_text(f, 23, 3, line.substr(0, 74) + "...");
    } else {
      put_text(f, 22, 3, "Printer output goes to the print program:");
      put_text(f, 23, 3, program.size() <= 77 ? program : program.substr(0, 74) + "...");
    }
  } else {
    // A long data path does not fit beside the note: then the note goes on
    // the row above and the path has a row of its own.
    const std::string note = file_exists(path) ? "(9 shows it, E empties it)" : "(nothing printed yet)";
    const std::string line = "Printer output goes to the file " + path + "  " + note;
    if (line.size() <= 77) {
      put_text(f, 23, 3, line);
    } else if (menu_jobs(f).size() > 9) {
      // Row 22 holds the tenth job: the path keeps its end on row 23.
      put_text(f, 23, 3, "Printer output goes to ..." + path.substr(path.size() - std::min<size_t>(path.size(), 51)));
    } else {
      put_text(f, 22, 3, "Printer output goes to the file  " + note);
      put_text(f, 23, 3, path.size() <= 77 ? path : "..." + path.substr(path.size() - 74));
    }
  }
  set_normal(f);
}

void draw_menu(Frame& f, size_t current) {
  f.ctx.program_title = "ORBIX Media Ordering";
  draw_program_screen(f);
  for (size_t i = 0; i < menu_jobs(f).size(); ++i) draw_job(f, i, i == current);
  draw_printer_note(f);
}

void help(Frame& f) {
  f.message_text = "Number or Up/Down and <Enter> starts a job.  <F1> help.  <Esc> leaves.";
  message(f);
  set_normal(f);
}

// F1: what the job's program does; for a job through a report form also
// what the form's fields take.
void show_job_help(Frame& f, size_t i) {
  const Job& job = menu_jobs(f)[i];
  if (job.send_mail) {
    f.message_text = "Sends the printed orders waiting in the outbox by e-mail (orbix send).";
    message(f);
    set_normal(f);
    wait_key(f);
    return;
  }
  const host::ReportForm* form = host::find_report_form(job.report_program);
  host::show_program_help(f, job.leads_to.empty() ? job.program : job.leads_to, form ? &form->form : nullptr);
}

void empty_printer_file(Frame& f) {
  const std::string path = host::printer_file_path(f);
  if (path.empty() || !file_exists(path)) {
    bell(f);
    return;
  }
  f.message_text = "Empty the printer file " + path + "? (Y/N)";
  if (f.message_text.size() > 79) f.message_text = "Empty the printer file? (Y/N)";
  message(f);
  set_normal(f);
  for (;;) {
    wait_key(f);
    if (f.last_key == "y" || f.last_key == "Y") break;
    if (f.last_key == "n" || f.last_key == "N" || f.last_key == esc_key) return;
    bell(f);
  }
  const platform::PlainFile file = platform::open_plain_file(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (file.ok()) ::close(file.fd);
  f.message_text = file.ok() ? "The printer file is empty." : "The printer file cannot be emptied: " + path + " " + file.why();
  message(f);
  set_normal(f);
}

void say(Frame& f, const std::string& text) {
  bell(f);
  f.message_text = text;
  message(f);
  set_normal(f);
}

// What `orbix send` said, split into screen lines of at most 78 characters.
std::vector<std::string> screen_lines(const std::string& output) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < output.size()) {
    size_t end = output.find('\n', from);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(from, end - from);
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 32) c = ' ';
    // A long line breaks at its last blank that fits, the rest indented.
    while (line.size() > 78) {
      size_t cut = line.rfind(' ', 78);
      if (cut == std::string::npos || cut < 40) cut = 78;
      lines.push_back(line.substr(0, cut));
      line = "    " + line.substr(line[cut] == ' ' ? cut + 1 : cut);
    }
    lines.push_back(line);
    from = end + 1;
  }
  return lines;
}

// Runs `orbix send --data DATA`; its words go to `output`, its exit status
// is returned (-1 when it could not be started).
int run_send(const Frame& f, const std::string& orbix, std::string& output) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  std::string data = f.ctx.data_path;
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    ::dup2(pipe_fds[1], 1);
    ::dup2(pipe_fds[1], 2);
    // The station's lock stays with the menu.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    const char* argv[] = {orbix.c_str(), "send", "--data", data.c_str(), nullptr};
    ::execv(orbix.c_str(), const_cast<char* const*>(argv));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  if (child < 0) {
    ::close(pipe_fds[0]);
    return -1;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (output.size() < 65536) output.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The e-mail job: orbix send's words on the screen until a key.
void send_orders_by_mail(Frame& f, const std::string& orbix) {
  f.message_text = "Sending the orders of the outbox by e-mail...";
  message(f);
  set_normal(f);
  std::string output;
  const int status = run_send(f, orbix, output);
  const std::string title = f.ctx.program_title;
  f.ctx.program_title = send_mail_job.title;
  draw_program_screen(f);
  f.ctx.program_title = title;
  std::vector<std::string> lines = screen_lines(output);
  constexpr size_t room = 18;  // rows 5 to 22
  if (lines.size() > room) lines.erase(lines.begin(), lines.end() - static_cast<long>(room));
  for (size_t n = 0; n < lines.size(); ++n) put_text(f, 5 + static_cast<int>(n), 2, lines[n]);
  if (status == 0) {
    f.message_text = "Every order waiting was sent.  Press any key to continue....";
  } else {
    bell(f);
    f.message_text = status < 0 || status == 127
                         ? "orbix send cannot be started.  Press any key to continue...."
                         : "Not every order was sent (see above).  Press any key to continue....";
  }
  message(f);
  set_normal(f);
  wait_key(f);
}

// Starts job i; returns only when it cannot be started (the reason said).
void start_job(Frame& f, size_t i) {
  const Job& job = menu_jobs(f)[i];
  if (job.send_mail) {
    // Said before the menu is drawn again, so that it stays on the message
    // line until the next key.
    const std::string orbix = front_command();
    if (orbix.empty()) return say(f, "The orbix command is not installed: orders cannot be sent from here.");
    send_orders_by_mail(f, orbix);
    draw_menu(f, i);
    help(f);
    return;
  }
  if (i == printer_job) {
    const std::string path = host::printer_file_path(f);
    if (path.empty()) return say(f, "Printer output goes to a print program; there is no file to show.");
    if (!file_exists(path)) return say(f, "Nothing has been printed yet: " + path + " is not there.");
  }
  // A job whose program of the suite is not installed is refused here, before
  // the operator fills in a form that could lead nowhere.
  for (const std::string& program : {job.leads_to, job.also_needs}) {
    if (!installed(program)) return say(f, job.title + ": the program " + program + " is not installed.");
  }
  platform::SharedContext saved = f.ctx;
  f.ctx.entry_code = "MENU";
  f.ctx.return_program = f.ctx.menu_program;
  f.ctx.program_title = job.title;
  f.ctx.selection.clear();
  if (!job.report_program.empty()) f.ctx.report_program = job.report_program;
  try {
    transfer(f, job.program);
  } catch (const platform::TransferError& e) {
    f.ctx = saved;
    say(f, std::string(e.what()).substr(0, 79));
  }
}

class Menu : public Program {
 public:
  using Program::Program;
  void main() override;
  void error_exit() override;
};

void Menu::main() {
  if (f.ctx.menu_program.empty()) f.ctx.menu_program = fallback_menu_program;
  size_t current = 0;
  draw_menu(f, current);
  help(f);
  bool message_shown = false;
  const std::string note = take_job_note();
  if (std::string problem = printer_problem(f); !problem.empty()) {
    say(f, problem.substr(0, 79));
    message_shown = true;
  } else if (!note.empty()) {
    // What the job that came back here did (frame/job_note.h).
    f.message_text = note.substr(0, 79);
    message(f);
    set_normal(f);
    message_shown = true;
  }
  for (;;) {
    wait_key(f);
    const std::string key = f.last_key;
    if (message_shown) {
      help(f);
      message_shown = false;
    }
    if (key == esc_key) {
      clear_screen(f);
      throw ProgramStop{0, ""};
    }
    size_t chosen = menu_jobs(f).size();
    for (size_t i = 0; i < menu_jobs(f).size(); ++i) {
      if (key.size() == 1 && key[0] == job_key(i)) chosen = i;
    }
    if (chosen < menu_jobs(f).size()) {
    } else if (key == enter_key) {
      chosen = current;
    } else if (key == function_key(1)) {
      show_job_help(f, current);
      draw_menu(f, current);
      help(f);
      continue;
    } else if (key == "e" || key == "E") {
      empty_printer_file(f);
      draw_printer_note(f);
      message_shown = true;
      continue;
    } else if (key == host::key_down || key == host::key_up) {
      draw_job(f, current, false);
      current = key == host::key_down ? (current + 1) % menu_jobs(f).size() : (current + menu_jobs(f).size() - 1) % menu_jobs(f).size();
      draw_job(f, current, true);
      continue;
    } else {
      bell(f);
      continue;
    }
    draw_job(f, current, false);
    current = chosen;
    draw_job(f, current, true);
    start_job(f, chosen);
    message_shown = true;
  }
}

// The menu is where every error exit of the suite ends; its own must not
// start itself again, so it leaves to the shell.
void Menu::error_exit() {
  close_files_directly(f);
  throw ProgramStop{1, ""};
}

}  // namespace

int main(int argc, char** argv) { return orbix::run_program<Menu>("ORBMENU", argc, argv); }
