// The outbox of orders to be e-mailed: BUYSLIPS and HOLDSLIP put each order
// they print there once it is on file (orderpage/order_mail.h), and
// `orbix send` mails what waits and moves it to sent/ (cli/send_command.h).
// This header is the one description of the folder, for both sides.
//
// Files of the outbox (ID: the printed number and the moment it was printed,
// "P1234-B_20270102-235959", a "_2" ... after it when that is taken)
//
//   file               written by     what it says
//   -----------------  -------------  ---------------------------------------------------
//   ID.pdf             the program    the order's own pages, set from the very bytes
//                                     that went to the printer
//   ID.held            the program    the description while the order's record is being
//                                     written: locked (flock) by the program until it
//                                     renames it to ID.json (the record is on file) or
//                                     removes it with the PDF (it is not); one whose lock
//                                     is free was left by a program that stopped, and
//                                     orbix send settles it by the record (on_file below)
//   ID.json            the program    the description (table below); its presence makes
//                                     the entry: written after the PDF, so an entry
//                                     whose description is there is whole
//   ID.sending         orbix send     a send was started (the moment, the process, the
//                                     Message-ID); written and synced before the send
//                                     command starts
//   ID.result          orbix send     what the send command's exit said (exit status or
//                                     signal, its last output); written and synced the
//                                     moment the command ended, by the process that
//                                     waited for it
//   ID.failed          orbix send     why the last send failed; the entry waits
//   unfinished/ID.*    orbix send     a held entry whose order never got on file (the
//                                     program stopped before its record was written; the
//                                     order prints again at the next run), kept
//   sent/ID.pdf,       orbix send     a sent order: the description with the result of
//   sent/ID.json                      the send (sent/ID.json is written first: once it
//                                     is there, the order went)
//   .ID.*.tmp-PID      either         a file being written; never read
//   .send.lock         orbix send     held (flock) by the send run and the process that
//                                     waits for its send command
//
// Every file is written whole: under a temporary name, synced, then linked
// or renamed to its name, and the folder synced (ORBIX_DURABLE=0: not
// synced, as the record files). A file that is not there was never written;
// a file that is there is complete.
//
// Description (ID.json, UTF-8 JSON object; the codes without trailing blanks)
//
//   member            what
//   ----------------  ------------------------------------------------------------
//   document          "insertion order" or "space reservation"
//   number            the printed number: "P1234-B", the reservation "1234-B"
//   order_number      the order number as stored (5 digits), or the SR#
//   revision          the revision letter, "" for none
//   cancelled         true when the order cancels an earlier one
//   client, vendor,   the codes of the order; publication "" for an order to
//   publication       the vendor itself
//   vendor_name,      as on file (publication_name: the vendor's name when the
//   publication_name  order has no publication of its own)
//   to, cc, attention the address of MOVMAIL that was found (cc may be "")
//   attachment        the file name the publication gets: "P1234-B.pdf"
//   pages             how many pages the order has
//   printed_at        "YYYY-MM-DD HH:MM:SS", the moment its record was on file
//   program, station  who printed it (BUYSLIPS / HOLDSLIP, the station suffix)
//   company           the agency's name, as the report headings print it
//   on_file           {"file": NAME, "fields": {FIELD: VALUE, ...}}: the record that is
//                     on file once the order is (key 0 fields first), for settling a
//                     held entry
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orbix::outbox {

// An outbox that cannot be used: names the folder or file and the reason.
class OutboxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OrderDescription {
  std::string document;
  std::string number;
  std::string order_number;
  std::string revision;
  bool cancelled = false;
  std::string client, vendor, publication;
  std::string vendor_name, publication_name;
  std::string to, cc, attention;
  std::string attachment;
  int pages = 0;
  std::string printed_at;
  std::string program, station;
  std::string company;
  // The record that is on file once the order is (see on_file above).
  std::string on_file_name;
  std::vector<std::pair<std::string, std::string>> on_file_fields;  // values as stored bytes
};

inline constexpr std::string_view insertion_order_document = "insertion order";
inline constexpr std::string_view space_reservation_document = "space reservation";

// The names of the files of entry `id` (table above).
inline std::string pdf_name(std::string_view id) { return std::string(id) + ".pdf"; }
inline std::string description_name(std::string_view id) { return std::string(id) + ".json"; }
inline std::string sending_name(std::string_view id) { return std::string(id) + ".sending"; }
inline std::string result_name(std::string_view id) { return std::string(id) + ".result"; }
inline std::string failed_name(std::string_view id) { return std::string(id) + ".failed"; }
inline std::string held_name(std::string_view id) { return std::string(id) + ".held"; }
inline constexpr std::string_view unfinished_folder = "unfinished";
inline constexpr std::string_view sent_folder = "sent";
inline constexpr std::string_view lock_name = ".send.lock";

std::string description_to_json(const OrderDescription& d);
// Throws OutboxError naming `where` for a description that cannot be read.
OrderDescription description_from_json(const std::string& text, const std::string& where);

// Whether `address` can be an e-mail address: one '@' with something on
// both sides, a dot in the domain, no blanks, no control characters, no
// characters that would end a header field or start another address.
bool plausible_address(std::string_view address);

// Puts one order into the outbox at `dir` (made when missing): its PDF,
// then its description, each written whole, and returns the entry's ID.
// `id_base` is the name before the moment ("P1234-B"). Throws OutboxError
// naming the folder or file and the reason; nothing half written is left
// under an entry's name.
std::string put_entry(const std::string& dir, const std::string& id_base, const std::string& moment,
                      const OrderDescription& d, std::string_view pdf);

// An entry put into the outbox before its order's record is written
// (hold_entry), and made an entry (commit) once the record is on file, or
// taken out (drop) when it is not. Neither, the program stopped or failed in
// between: the entry stays held, and orbix send settles it by the record.
class HeldEntry {
 public:
  HeldEntry() = default;
  HeldEntry(HeldEntry&& other) noexcept;
  HeldEntry& operator=(HeldEntry&& other) noexcept;
  ~HeldEntry();

  bool held() const { return fd_ >= 0; }
  const std::string& id() const { return id_; }
  // ID.held becomes ID.json. Throws OutboxError.
  void commit();
  // ID.held and ID.pdf removed.
  void drop();

 private:
  friend HeldEntry hold_entry(const std::string&, const std::string&, const std::string&, const OrderDescription&,
                              std::string_view);
  void release() noexcept;
  std::string dir_, id_;
  int fd_ = -1;  // holds the lock of ID.held
};

// The PDF and the description as ID.held, locked by this process. Throws
// OutboxError naming the folder or file and the reason.
HeldEntry hold_entry(const std::string& dir, const std::string& id_base, const std::string& moment,
                     const OrderDescription& d, std::string_view pdf);

// The IDs of the held entries of the outbox, and whether the program that
// holds one is gone (its lock is free; false while it still holds it or the
// entry was committed meanwhile).
std::vector<std::string> held_ids(const std::string& dir);
bool held_entry_left(const std::string& dir, const std::string& id);

// Writing whole (table above). `dir` ends without '/'.
// Writes `bytes` as dir/name, replacing a file of that name.
void replace_file(const std::string& dir, const std::string& name, std::string_view bytes);
// Writes `bytes` as dir/name unless a file of that name is there; false then.
bool create_file(const std::string& dir, const std::string& name, std::string_view bytes);
// Makes the folder `dir` and the folders above it where missing.
void make_folder(const std::string& dir);
// Makes the changes of names in `dir` durable.
void sync_folder(const std::string& dir);
// The whole file dir/name, or false when it is not there. Throws OutboxError
// when it is there but cannot be read.
bool read_file(const std::string& dir, const std::string& name, std::string& bytes);

// A field of a record (code page 437, blank-padded) as description text:
// UTF-8, without the blanks at either end.
std::string description_text(std::string_view field);

// The IDs of the entries of the outbox (those with a description), in name order.
std::vector<std::string> entry_ids(const std::string& dir);

}  // namespace orbix::outbox
