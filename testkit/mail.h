// A real mail system for the tests of the e-mailed orders: the SMTP server
// testkit/mail/smtp_sink.py (aiosmtpd) on 127.0.0.1, started by the test, and
// msmtp, the distribution's SMTP client, as the send command. Messages the
// server accepted are read back through Python's e-mail parser, so a test
// checks what arrived with a MIME reader other than the one that wrote it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orbix::testkit {

struct ReceivedMail {
  std::vector<std::string> envelope_to;  // the SMTP recipients
  std::string from, to, cc, subject, message_id, text;
  struct Attachment {
    std::string filename, content_type, path;  // path: the bytes, in the sink's folder
  };
  std::vector<Attachment> attachments;
};

class MailSink {
 public:
  // Starts the server keeping its messages in `folder` (made when missing);
  // `accept` >= 0: it takes that many messages, then answers 451.
  explicit MailSink(std::string folder, int accept = -1);
  ~MailSink();
  MailSink(const MailSink&) = delete;
  MailSink& operator=(const MailSink&) = delete;

  int port() const { return port_; }
  // Stops the server (its port refuses connections until a restart).
  void stop();
  // Starts it again on the same port, the messages so far kept.
  void restart(int accept = -1);
  // The messages accepted so far, in the order they came.
  std::vector<ReceivedMail> received() const;
  // Writes an msmtp configuration for this server into `dir` and returns the
  // send command that uses it ("/usr/bin/msmtp -C DIR/msmtprc -t").
  std::string msmtp_command(const std::string& dir) const;

 private:
  void start(int accept, int port);
  std::string folder_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// `orbix send ARGS...` on the data directory `data_dir` with the
// configuration `config_path`, extra environment `env` ("NAME=value").
struct SendRun {
  int exit_status = -1;
  std::string out, err;
};
SendRun run_send(const std::string& config_path, const std::string& data_dir, const std::vector<std::string>& args = {},
                 const std::vector<std::string>& env = {});

// The text of a PDF as poppler's pdftotext reads it, page by page (its form
// feeds), in its layout.
std::string pdf_text(const std::string& pdf_path);

}  // namespace orbix::testkit
