// A real mail system for the tests (testkit/mail.h).
#include "testkit/mail.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "testkit/process.h"

namespace orbix::testkit {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as "", so callers building an error message need no check of
// their own.
std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// The first start passes port 0, and start() then stores the port the server reports.
MailSink::MailSink(std::string folder, int accept) : folder_(std::move(folder)) {
  fs::create_directories(folder_);
  start(accept, 0);
}

MailSink::~MailSink() { stop(); }

void MailSink::start(int accept, int port) {
  const std::string port_file = folder_ + "/port";
  // A port file left by an earlier start would end the wait below at once, before the new server
  // listens.
  fs::remove(port_file);
  ProcessSpec spec;
  spec.argv = {"/usr/bin/python3", std::string(ORBIX_SOURCE_DIR) + "/testkit/mail/smtp_sink.py", folder_, port_file,
               "--port", std::to_string(port), "--lifetime", "300"};
  // A negative count leaves the option out altogether.
  if (accept >= 0) {
    spec.argv.push_back("--accept");
    spec.argv.push_back(std::to_string(accept));
  }
  spec.env = environment_without_orbix();
  spec.stdout_path = folder_ + "/sink.log";
  spec.stderr_path = folder_ + "/sink.err";
  pid_ = start_process(spec);
  // The server says its port once it listens.
  for (int i = 0; i < 200 && !fs::exists(port_file); ++i) {
    // A wait of zero seconds only polls: a server that has already ended stops the loop early
    // instead of using up its 200 turns of 25 ms, about five seconds.
    if (wait_process_for(pid_, 0)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (!fs::exists(port_file)) {
    // When this throws out of the constructor the destructor does not run, so the process has to
    // be ended here.
    stop();
    throw std::runtime_error("the test's SMTP server did not start: " + read_whole(folder_ + "/sink.err"));
  }
  port_ = std::stoi(read_whole(port_file));
}

void MailSink::stop() {
  // Makes a second call harmless, as when the destructor follows a stop. It also keeps 0 and -1
  // away from kill(), where they address whole sets of processes.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // The server gets ten seconds to end by itself before it is killed.
  if (!wait_process_for(pid_, 10)) {
    ::kill(pid_, SIGKILL);
    wait_process(pid_);
  }
  pid_ = -1;
}

// The old port is asked for again, so that a mail configuration written earlier by msmtp_command()
// still points to the server.
void MailSink::restart(int accept) {
  stop();
  start(accept, port_);
}

std::vector<ReceivedMail> MailSink::received() const {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    const fs::path& p = entry.path();
    // Only names made of digits alone are taken as mails; the port file and the logs share this
    // folder.
    if (p.extension() == ".json" && p.stem().string().find_first_not_of("0123456789") == std::string::npos)
      files.push_back(p);
  }
  // Directory iteration has no defined order. Paths are compared as text, not as numbers.
  std::sort(files.begin(), files.end());
  std::vector<ReceivedMail> mails;
  for (const fs::path& p : files) {
    const nlohmann::json j = nlohmann::json::parse(read_whole(p));
    ReceivedMail m;
    m.envelope_to = j.at("envelope_to").get<std::vector<std::string>>();
    m.from = j.at("from");
    m.to = j.at("to");
    m.cc = j.at("cc");
    m.subject = j.at("subject");
    m.message_id = j.at("message_id");
    m.text = j.at("text");
    for (const auto& a : j.at("attachments")) m.attachments.push_back({a.at("filename"), a.at("content_type"), a.at("file")});
    mails.push_back(std::move(m));
  }
  return mails;
}

std::string MailSink::msmtp_command(const std::string& dir) const {
  const std::string path = dir + "/msmtprc";
  {
    // The inner block closes the file, so its content is complete before the command that names it
    // is returned. The port is the one in use at the time of this call.
    std::ofstream out(path);
    out << "defaults\nauth off\ntls off\naccount default\nhost 127.0.0.1\nport " << port_
        << "\nfrom orders@agency.example\n";
  }
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  // With -t msmtp takes the recipients from the message's own headers.
  return "/usr/bin/msmtp -C " + path + " -t";
}

SendRun run_send(const std::string& config_path, const std::string& data_dir, const std::vector<std::string>& args,
                 const std::vector<std::string>& env) {
  static int runs = 0;
  // The process id and the counter keep the output files of separate calls apart. They go beside
  // the data directory, so the program under test does not find them among its data.
  const std::string stem = data_dir + "/../send-" + std::to_string(::getpid()) + "-" + std::to_string(++runs);
  ProcessSpec spec;
  spec.argv = {std::string(ORBIX_BIN_DIR) + "/orbix", "send", "--data", data_dir};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  std::vector<std::string> own = {"ORBIX_CONFIG=" + config_path};
  own.insert(own.end(), env.begin(), env.end());
  spec.env = environment_without_orbix(own);
  spec.stdin_path = "/dev/null";
  spec.stdout_path = stem + ".out";
  spec.stderr_path = stem + ".err";
  SendRun run;
  const std::optional<int> ended = wait_process_for(start_process(spec), 60);
  // A status of -1 means that the program did not end within 60 seconds.
  run.exit_status = ended ? exit_status(*ended) : -1;
  run.out = read_whole(stem + ".out");
  run.err = read_whole(stem + ".err");
  return run;
}

std::string pdf_text(const std::string& pdf_path) {
  // The text is written beside the PDF, and -layout keeps columns in their places on the line.
  const std::string out = pdf_path + ".txt";
  ProcessSpec spec;
  spec.argv = {"/usr/bin/pdftotext", "-layout", pdf_path, out};
  spec.env = environment_without_orbix();
  const int status = exit_status(wait_process(start_process(spec)));
  if (status != 0) throw std::runtime_error("pdftotext could not read " + pdf_path);
  return read_whole(out);
}

}  // namespace orbix::testkit
