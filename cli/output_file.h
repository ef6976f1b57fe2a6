// A file the orbix command writes for the user (the CSV of an export), made
// whole beside the file it is to be and put in its place only then, so that
// no one meets it half written and nothing planted beside it is followed:
//
//   - the new file is made by mkstemp in the target's directory: a name no
//     one else can have made first, created where none was (O_EXCL), so
//     never through a symbolic link; it gets the permission bits a new file
//     gets (0666 less the umask), or those of the file it replaces;
//   - commit() syncs it and renames it over the target, then syncs the
//     directory: a target that is a symbolic link is replaced by the file,
//     never written through;
//   - given up without commit() (a failure, an exception), it is removed
//     and the target is as it was.
//
// A target that is a FIFO or a character device (a pipe, /dev/null, a
// terminal), or a link to one, is written straight into: it cannot be
// replaced, and what is written there is read as it comes. A directory or
// any other kind of file is refused.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace orbix::cli {

class OutputFile {
 public:
  // Throws std::runtime_error naming the target and why it cannot be written.
  explicit OutputFile(std::string target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The stream to write the file's bytes to; a failed write sets its badbit.
  std::ostream& stream() { return stream_; }
  // The name the bytes are written under until commit() (the target itself
  // when it is written straight into).
  const std::string& path() const { return direct_ ? target_ : scratch_; }
  // Puts the file in the target's place. Throws std::runtime_error naming
  // the target and the call that failed; the target is then as it was.
  void commit();

 private:
  class Buffer : public std::streambuf {
   public:
    void attach(int fd) { fd_ = fd; }
    int error() const { return error_; }  // the errno of the first failed write, or 0

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    bool write_all(const char* bytes, size_t n);
    bool drain();
    int fd_ = -1;
    int error_ = 0;
    std::vector<char> bytes_ = std::vector<char>(size_t{1} << 16);
  };

  [[noreturn]] void fail(const std::string& what, int error) const;

  std::string target_;
  std::string scratch_;
  int fd_ = -1;
  bool direct_ = false;
  bool committed_ = false;
  Buffer buffer_;
  std::ostream stream_{&buffer_};
};

}  // namespace orbix::cli
