// The outbox of orders to be e-mailed (frame/order_outbox.h, which holds the
// folder's files and the description).
#include "frame/order_outbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/chain.h"
#include "platform/console/console.h"

namespace orbix::outbox {

namespace {

using Json = nlohmann::ordered_json;

// ORBIX_DURABLE=0: no sync to disk, as for the record files (a killed
// program still leaves every file whole or not there at all).
bool syncing() {
  // Set at the first call and kept for the life of the process, so a later change of the variable
  // has no effect. Unset, or any value other than exactly "0", means syncing.
  static const bool on = [] {
    const char* durable = std::getenv("ORBIX_DURABLE");
    return !(durable && std::strcmp(durable, "0") == 0);
  }();
  return on;
}

// Takes the error number as an argument because close and unlink can overwrite errno; callers that
// clean up first save it beforehand.
[[noreturn]] void fail(const std::string& what, int error) {
  throw OutboxError(what + ": " + std::strerror(error));
}

// One write may take fewer bytes than asked, so the loop goes on from `done` until all are out. A
// call broken off by a signal is tried again. Empty input writes nothing and succeeds.
void write_all(int fd, std::string_view bytes, const std::string& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk rather than with
      // some stale reason.
      const int error = n == 0 ? ENOSPC : errno;
      fail("the outbox file " + path + " cannot be written", error);
    }
    done += static_cast<size_t>(n);
  }
}

// A new temporary file in `dir` holding `bytes`, synced; returns its name.
// With `keep_fd`, the file stays open there, locked (flock) by this process.
std::string temporary_file(const std::string& dir, const std::string& name, std::string_view bytes,
                           int* keep_fd = nullptr) {
  // The leading dot keeps a half-written file out of ids_named, which passes over such names. The
  // process number keeps two programs writing the same name from sharing a temporary file.
  const std::string temp = "." + name + ".tmp-" + std::to_string(::getpid());
  const std::string path = dir + "/" + temp;
  ::unlink(path.c_str());  // one left by a killed process of the same number
  // O_EXCL makes the open fail if something has taken the name since the unlink. O_CLOEXEC matters
  // for a kept file: a program started by this one would otherwise inherit the descriptor, and the
  // lock with it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0664);
  if (fd < 0) fail("the outbox file " + dir + "/" + name + " cannot be made", errno);
  try {
    write_all(fd, bytes, dir + "/" + name);
    // The contents must be on disk before a caller links or renames the file; in the other order a
    // crash could leave the final name on incomplete contents.
    if (syncing() && ::fsync(fd) != 0) fail("the outbox file " + dir + "/" + name + " cannot be synced", errno);
    // The lock belongs to the open file and not to its name, so it stays in force when the file is
    // linked, renamed or unlinked, until the descriptor is closed.
    if (keep_fd && ::flock(fd, LOCK_EX) != 0) fail("the outbox file " + dir + "/" + name + " cannot be locked", errno);
  } catch (...) {
    ::close(fd);
    ::unlink(path.c_str());
    throw;
  }
  if (keep_fd) {
    *keep_fd = fd;
    return temp;
  }
  // Some file systems report a failed write only at close, so the file counts as written only once
  // this succeeds.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    fail("the outbox file " + dir + "/" + name + " cannot be written", error);
  }
  return temp;
}

// A missing member reads as empty text, so an optional one may be left out; a member of another
// type, null included, is refused.
std::string text_of(const Json& j, const char* member, const std::string& where) {
  auto it = j.find(member);
  if (it == j.end()) return {};
  if (!it->is_string()) throw OutboxError(where + ": member " + member + " is not a text");
  return it->get<std::string>();
}

// The n-th ID for an order printed at `moment`: BASE_MOMENT, then _2, _3 ...
// (Appended piece by piece: "_" + std::string draws a false -Wrestrict alarm
// from g++ 12 at -O3.)
std::string entry_id(const std::string& base, const std::string& moment, int n) {
  std::string id = base;
  id += '_';
  id += moment;
  if (n > 1) {
    id += '_';
    id += std::to_string(n);
  }
  return id;
}

}  // namespace

// The members come out in the order they are set here, since ordered_json keeps it. Their texts
// must already be UTF-8: dump throws on other bytes.
std::string description_to_json(const OrderDescription& d) {
  Json j = Json::object();
  j["document"] = d.document;
  j["number"] = d.number;
  j["order_number"] = d.order_number;
  j["revision"] = d.revision;
  j["cancelled"] = d.cancelled;
  j["client"] = d.client;
  j["vendor"] = d.vendor;
  j["publication"] = d.publication;
  j["vendor_name"] = d.vendor_name;
  j["publication_name"] = d.publication_name;
  j["to"] = d.to;
  j["cc"] = d.cc;
  j["attention"] = d.attention;
  j["attachment"] = d.attachment;
  j["pages"] = d.pages;
  j["printed_at"] = d.printed_at;
  j["program"] = d.program;
  j["station"] = d.station;
  j["company"] = d.company;
  if (!d.on_file_name.empty()) {
    Json fields = Json::object();
    // Record values are raw stored bytes, which need not be UTF-8, so they go through a conversion
    // that description_from_json undoes with json_text_to_bytes.
    for (const auto& [name, value] : d.on_file_fields) fields[name] = platform::bytes_to_json_text(value);
    j["on_file"] = {{"file", d.on_file_name}, {"fields", fields}};
  }
  return j.dump(2) + "\n";
}

// Reads what description_to_json writes. Members it does not know are ignored, and `where` starts
// each error message so that the user can tell which description is meant.
OrderDescription description_from_json(const std::string& text, const std::string& where) {
  Json j;
  try {
    j = Json::parse(text);
  } catch (const Json::exception& e) {
    throw OutboxError(where + ": not a description of an order: " + e.what());
  }
  if (!j.is_object()) throw OutboxError(where + ": not a description of an order: not a JSON object");
  OrderDescription d;
  d.document = text_of(j, "document", where);
  d.number = text_of(j, "number", where);
  d.order_number = text_of(j, "order_number", where);
  d.revision = text_of(j, "revision", where);
  if (auto it = j.find("cancelled"); it != j.end()) {
    if (!it->is_boolean()) throw OutboxError(where + ": member cancelled is not true or false");
    d.cancelled = it->get<bool>();
  }
  d.client = text_of(j, "client", where);
  d.vendor = text_of(j, "vendor", where);
  d.publication = text_of(j, "publication", where);
  d.vendor_name = text_of(j, "vendor_name", where);
  d.publication_name = text_of(j, "publication_name", where);
  d.to = text_of(j, "to", where);
  d.cc = text_of(j, "cc", where);
  d.attention = text_of(j, "attention", where);
  d.attachment = text_of(j, "attachment", where);
  if (auto it = j.find("pages"); it != j.end()) {
    // A JSON number written as 2 passes; 2.0 or "2" does not.
    if (!it->is_number_integer()) throw OutboxError(where + ": member pages is not a whole number");
    d.pages = it->get<int>();
  }
  d.printed_at = text_of(j, "printed_at", where);
  d.program = text_of(j, "program", where);
  d.station = text_of(j, "station", where);
  d.company = text_of(j, "company", where);
  if (auto it = j.find("on_file"); it != j.end()) {
    // The order of the tests matters: contains comes before the [] access, which on a JSON object
    // that can be changed would add a missing member instead of failing.
    if (!it->is_object() || !it->contains("fields") || !(*it)["fields"].is_object()) {
      throw OutboxError(where + ": member on_file is not a file and its fields");
    }
    d.on_file_name = text_of(*it, "file", where);
    for (const auto& [name, value] : (*it)["fields"].items()) {
      std::string bytes;
      unsigned code = 0;
      size_t at = 0;
      if (!value.is_string() || !platform::json_text_to_bytes(value.get<std::string>(), bytes, code, at)) {
        throw OutboxError(where + ": on_file field " + name + " is not a stored text");
      }
      d.on_file_fields.emplace_back(name, bytes);
    }
  }
  // Of all the members only `to` and `number` must be there and not empty; without them there is
  // nowhere to send the order or nothing to call it.
  if (d.to.empty()) throw OutboxError(where + ": the description names no address (member to)");
  if (d.number.empty()) throw OutboxError(where + ": the description names no order (member number)");
  return d;
}

bool plausible_address(std::string_view a) {
  const size_t at = a.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 >= a.size()) return false;
  if (a.find('@', at + 1) != std::string_view::npos) return false;
  const std::string_view domain = a.substr(at + 1);
  const size_t dot = domain.find('.');
  if (dot == std::string_view::npos || dot == 0 || domain.back() == '.') return false;
  for (const char c : a) {
    const auto u = static_cast<unsigned char>(c);
    // Refuses blanks, control characters and bytes above ASCII. It also has to come before strchr,
    // which would find a zero byte at the end of its list.
    if (u <= 32 || u >= 127) return false;
    if (std::strchr("<>()[]\\,;:\"", c)) return false;
  }
  return true;
}

// Makes one level per turn: "/a/b" gives "/a", then "/a/b", where no further slash is found and
// the loop ends. The search starts at 1 to pass over the root slash. A level that exists already
// is no error.
void make_folder(const std::string& dir) {
  for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0775) != 0 && errno != EEXIST) {
      fail("the outbox folder " + part + " cannot be made", errno);
    }
    if (slash == std::string::npos) return;
  }
}

// Syncing a file does not make its name durable; the name is an entry of the folder, which needs
// an fsync of its own.
void sync_folder(const std::string& dir) {
  if (!syncing()) return;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail("the outbox folder " + dir + " cannot be opened", errno);
  const int synced = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (synced != 0) fail("the outbox folder " + dir + " cannot be synced", error);
}

// The rename swaps the file in one step, so a reader opening the name gets the old contents or the
// new, never a mixture. The temporary file is in the same folder because a rename cannot cross
// file systems.
void replace_file(const std::string& dir, const std::string& name, std::string_view bytes) {
  const std::string temp = temporary_file(dir, name, bytes);
  if (::rename((dir + "/" + temp).c_str(), (dir + "/" + name).c_str()) != 0) {
    const int error = errno;
    ::unlink((dir + "/" + temp).c_str());
    fail("the outbox file " + dir + "/" + name + " cannot be put in place", error);
  }
  sync_folder(dir);
}

bool create_file(const std::string& dir, const std::string& name, std::string_view bytes) {
  const std::string temp = temporary_file(dir, name, bytes);
  // A link never replaces a file of that name, as a rename would.
  const int linked = ::link((dir + "/" + temp).c_str(), (dir + "/" + name).c_str());
  // Saved before the unlink, which may change errno; EEXIST here is what tells a taken name from a
  // real failure.
  const int error = errno;
  ::unlink((dir + "/" + temp).c_str());
  if (linked != 0 && error == EEXIST) return false;
  if (linked != 0) fail("the outbox file " + dir + "/" + name + " cannot be put in place", error);
  sync_folder(dir);
  return true;
}

bool read_file(const std::string& dir, const std::string& name, std::string& bytes) {
  const std::string path = dir + "/" + name;
  // A symbolic link under the name is not followed: the open fails with another error than ENOENT,
  // so it throws instead of counting as missing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    fail("the outbox file " + path + " cannot be read", errno);
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      fail("the outbox file " + path + " cannot be read", error);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

HeldEntry::HeldEntry(HeldEntry&& other) noexcept
    : dir_(std::move(other.dir_)), id_(std::move(other.id_)), fd_(other.fd_) {
  // The lock now belongs to the new object; without this the destructor of the old one would close
  // the descriptor and free it.
  other.fd_ = -1;
}

HeldEntry& HeldEntry::operator=(HeldEntry&& other) noexcept {
  if (this != &other) {
    // The entry held until now loses its lock but keeps its files, as if its holder had stopped.
    release();
    dir_ = std::move(other.dir_);
    id_ = std::move(other.id_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

// Neither commits nor drops. The files stay and the lock is freed, so held_entry_left then reports
// the entry as left.
HeldEntry::~HeldEntry() { release(); }

void HeldEntry::release() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Does nothing when no entry is held, so a second call, or one after drop, is harmless.
void HeldEntry::commit() {
  if (fd_ < 0) return;
  // Renamed while still locked: were the lock freed first, another process could find ID.held with
  // a free lock and take the entry for an abandoned one.
  if (::rename((dir_ + "/" + held_name(id_)).c_str(), (dir_ + "/" + description_name(id_)).c_str()) != 0) {
    const int error = errno;
    release();
    fail("the outbox entry " + dir_ + "/" + id_ + " cannot be completed", error);
  }
  release();
  sync_folder(dir_);
}

// Both files go while the lock is still held, the description first, so that no ID.held is left
// pointing to a PDF that is gone. Failures to remove are not reported.
void HeldEntry::drop() {
  if (fd_ < 0) return;
  ::unlink((dir_ + "/" + held_name(id_)).c_str());
  ::unlink((dir_ + "/" + pdf_name(id_)).c_str());
  release();
}

HeldEntry hold_entry(const std::string& dir, const std::string& id_base, const std::string& moment,
                     const OrderDescription& d, std::string_view pdf) {
  make_folder(dir);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) fail("the outbox folder " + dir + " cannot be used", errno);
  // make_folder accepts any existing name, a plain file too, so the kind is tested here.
  if (!S_ISDIR(st.st_mode)) throw OutboxError("the outbox " + dir + " is not a folder");
  std::string id;
  // Creating the PDF is what claims the ID, so two programs cannot get the same one. With the
  // plain name and "_2" taken, n reaches 3 and the ID ends in "_3". After "_1000" the search gives
  // up.
  for (int n = 1;; ++n) {
    id = entry_id(id_base, moment, n);
    if (create_file(dir, pdf_name(id), pdf)) break;
    if (n >= 1000) throw OutboxError("the outbox " + dir + " has no free name for " + id_base + "_" + moment);
  }
  HeldEntry entry;
  entry.dir_ = dir;
  entry.id_ = id;
  try {
    // Locked before it takes its name, so that no one sees it held and free.
    int fd = -1;
    const std::string temp = temporary_file(dir, held_name(id), description_to_json(d), &fd);
    // Handed over at once, so that a failure below closes the descriptor through release. If
    // temporary_file itself throws, it has closed its file and fd_ is still -1.
    entry.fd_ = fd;
    const int linked = ::link((dir + "/" + temp).c_str(), (dir + "/" + held_name(id)).c_str());
    const int error = errno;
    ::unlink((dir + "/" + temp).c_str());
    if (linked != 0) fail("the outbox file " + dir + "/" + held_name(id) + " cannot be put in place", error);
    sync_folder(dir);
  } catch (...) {
    entry.release();
    ::unlink((dir + "/" + pdf_name(id)).c_str());
    throw;
  }
  return entry;
}

// The IDs of the entries in the outbox folder that have a file ending in
// `ending`, in order; none when the folder is not made yet.
static std::vector<std::string> ids_named(const std::string& dir, std::string_view ending) {
  std::vector<std::string> ids;
  DIR* folder = ::opendir(dir.c_str());
  if (!folder) {
    if (errno == ENOENT) return ids;
    fail("the outbox folder " + dir + " cannot be read", errno);
  }
  while (const dirent* e = ::readdir(folder)) {
    const std::string_view name = e->d_name;
    if (name.empty() || name[0] == '.') continue;
    // The name must be longer than the ending, so an ID is never empty.
    // "P1234-B_20270102-235959.held" with ".held" gives "P1234-B_20270102-235959".
    if (name.size() > ending.size() && name.substr(name.size() - ending.size()) == ending)
      ids.emplace_back(name.substr(0, name.size() - ending.size()));
  }
  ::closedir(folder);
  // readdir gives no set order. This one goes by characters, not by number: an ID ending in "_10"
  // comes before the same one ending in "_2".
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<std::string> held_ids(const std::string& dir) { return ids_named(dir, ".held"); }

// Tries the lock without waiting. A lock gained this way is given up again at the close, so the
// answer holds for that moment only and does not reserve the entry for the caller.
bool held_entry_left(const std::string& dir, const std::string& id) {
  const int fd = ::open((dir + "/" + held_name(id)).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

std::string put_entry(const std::string& dir, const std::string& id_base, const std::string& moment,
                      const OrderDescription& d, std::string_view pdf) {
  make_folder(dir);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) fail("the outbox folder " + dir + " cannot be used", errno);
  if (!S_ISDIR(st.st_mode)) throw OutboxError("the outbox " + dir + " is not a folder");
  // The PDF takes the name first: the first free ID is the entry's.
  std::string id;
  for (int n = 1;; ++n) {
    id = entry_id(id_base, moment, n);
    if (create_file(dir, pdf_name(id), pdf)) break;
    if (n >= 1000) throw OutboxError("the outbox " + dir + " has no free name for " + id_base + "_" + moment);
  }
  // The description comes last because it is what entry_ids looks for; until it has its name, the
  // PDF alone is not listed.
  try {
    if (!create_file(dir, description_name(id), description_to_json(d))) {
      throw OutboxError("the outbox file " + dir + "/" + description_name(id) + " is there already");
    }
  } catch (...) {
    // A PDF without its description is no entry: it goes again.
    ::unlink((dir + "/" + pdf_name(id)).c_str());
    throw;
  }
  return id;
}

// Trims only the blanks at the ends: "  ACME CO   " has its first character at 2 and its last at
// 8, so 7 bytes, "ACME CO", are converted. A field of blanks gives empty text.
std::string description_text(std::string_view field) {
  const size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = field.find_last_not_of(' ');
  return platform::cp437_to_utf8(field.substr(first, last - first + 1));
}

std::vector<std::string> entry_ids(const std::string& dir) { return ids_named(dir, ".json"); }

}  // namespace orbix::outbox
