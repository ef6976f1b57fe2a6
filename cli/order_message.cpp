// The e-mail of one order (cli/order_message.h), built with GMime.
//
// GMime is loaded when the first message is made, not when the orbix command
// starts: with GLib, GIO and what they need it is some fifteen libraries,
// and loading them at every start (every `orbix run` among them) cost more
// than a millisecond. Its functions are reached through one table, filled
// once from the library by name; the type casts are plain casts.
#include "cli/order_message.h"

#define G_DISABLE_CAST_CHECKS
#include <gmime/gmime.h>

#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/loaded_library.h"

namespace orbix::cli {

namespace {

// The functions of GMime (and of GLib, which it brings) the message takes.
#define ORBIX_GMIME_FUNCTIONS(F)                                                                                  \
  F(g_date_time_new_now_local) F(g_date_time_unref) F(g_mime_data_wrapper_new_with_stream) F(g_mime_init)       \
  F(g_mime_message_add_mailbox) F(g_mime_message_new) F(g_mime_message_set_date) F(g_mime_message_set_message_id) \
  F(g_mime_message_set_mime_part) F(g_mime_message_set_subject) F(g_mime_multipart_add)                         \
  F(g_mime_multipart_new_with_subtype) F(g_mime_object_set_disposition) F(g_mime_object_write_to_stream)        \
  F(g_mime_part_new_with_type) F(g_mime_part_set_content) F(g_mime_part_set_content_encoding)                  \
  F(g_mime_part_set_filename) F(g_mime_shutdown) F(g_mime_stream_mem_get_byte_array) F(g_mime_stream_mem_new)   \
  F(g_mime_stream_mem_new_with_buffer) F(g_mime_text_part_new_with_subtype) F(g_mime_text_part_set_charset)     \
  F(g_mime_text_part_set_text) F(g_object_unref) F(g_type_check_instance_is_a) F(internet_address_list_get_address) \
  F(internet_address_list_length) F(internet_address_list_parse) F(internet_address_mailbox_get_addr)           \
  F(internet_address_mailbox_get_type)

// Holds one pointer per listed function plus the load error. The table is filled only by
// load_library() and then kept by gmime(), through which the rest of the code makes its calls.
struct Library {
// decltype only names the function's type and makes no reference to the function itself, so the
// pointers get the header's exact signatures without linking the command against GMime. A function
// newly called through the table must first be added to the list above.
#define ORBIX_POINTER(name) decltype(&::name) name = nullptr;
  ORBIX_GMIME_FUNCTIONS(ORBIX_POINTER)
#undef ORBIX_POINTER
  std::string error;  // why GMime cannot be used ("" when it can)
};

// Failure is reported through `error` in the returned table, not by an exception; gmime() turns it
// into one.
Library load_library() {
  Library lib;
  constexpr const char* gmime_name = "libgmime-3.0.so.0";
  // It stays loaded for the rest of the process (its shutdown runs at exit).
  void* gmime = platform::load_library(gmime_name, "GMime", lib.error);
  if (!gmime) return lib;
  // GLib's functions are found through GMime, which loaded it.
#define ORBIX_TAKE(name) platform::take_function(gmime, gmime_name, #name, lib.name, lib.error);
  // Expands to one lookup per listed function: the name as text finds the symbol, and the pointer
  // member of the same name receives it.
  ORBIX_GMIME_FUNCTIONS(ORBIX_TAKE)
#undef ORBIX_TAKE
  return lib;
}

// The table, loaded and GMime started at the first call (shut down at the
// end of the process); throws std::runtime_error naming what cannot be used.
const Library& gmime() {
  static std::once_flag once;
  static Library lib;
  // Concurrent first callers wait here until the table is complete. A failed load also counts as
  // the one call, so loading is not tried again in this process.
  std::call_once(once, [] {
    lib = load_library();
    if (!lib.error.empty()) return;
    lib.g_mime_init();
    // Registered only after g_mime_init() has run, so a failed load leaves no shutdown call
    // through a null pointer.
    std::atexit(lib.g_mime_shutdown);
  });
  // Stands outside the call_once on purpose: an exception thrown inside would leave the flag unset
  // and repeat the load, while here every later call reports the same stored error.
  if (!lib.error.empty()) throw std::runtime_error("no e-mail can be made: " + lib.error);
  return lib;
}

// Deleter that gives up one GObject reference. The object itself lives on as long as something
// else, such as the message it was added to, still holds a reference.
template <typename T>
struct Unref {
  void operator()(T* object) const {
    if (object) gmime().g_object_unref(object);
  }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref<T>>;

// One mailbox as GMime reads it; false when `address` is not exactly one
// mailbox.
bool one_mailbox(const std::string& address) {
  const Library& lib = gmime();
  Owned<InternetAddressList> list(lib.internet_address_list_parse(nullptr, address.c_str()));
  // Two addresses separated by a comma give a length of 2 and are refused; text that yields no
  // list is refused as well.
  if (!list || lib.internet_address_list_length(list.get()) != 1) return false;
  InternetAddress* a = lib.internet_address_list_get_address(list.get(), 0);
  // A named group of addresses is also a single list entry, so the length alone does not prove a
  // mailbox.
  if (!lib.g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(a), lib.internet_address_mailbox_get_type()))
    return false;
  const char* parsed = lib.internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
  // The parsed address must equal the input byte for byte. A display name with the address in
  // angle brackets parses well but differs from its bare address, so it is refused, as are
  // surrounding blanks.
  return parsed && address == parsed && outbox::plausible_address(address);
}

// The search resumes behind the inserted value, so a value that contains the field itself is not
// expanded again and the loop ends.
void replace_all(std::string& text, std::string_view field, const std::string& value) {
  for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
    text.replace(at, field.size(), value);
}

// Any document kind other than the space reservation is titled as an insertion order.
std::string document_title(const outbox::OrderDescription& d) {
  const bool reservation = d.document == outbox::space_reservation_document;
  if (d.cancelled) return reservation ? "Cancellation of space reservation" : "Cancellation of insertion order";
  return reservation ? "Space reservation" : "Insertion order";
}

// The cast to unsigned char matters: UTF-8 bytes above 127 can be negative as char, which
// std::tolower does not accept.
bool says_cancel(const std::string& text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("cancel") != std::string::npos;
}

std::string body_text(const outbox::OrderDescription& d) {
  std::string text = "To: " + d.publication_name + "\n";
  if (!d.attention.empty()) text += "Attn: " + d.attention + "\n";
  text += "\n";
  std::string what = document_title(d);
  // The title moves into mid-sentence, giving "our insertion order P1234-B (2 pages,
  // P1234-B.pdf)". It is never empty, so what[0] exists.
  what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
  text += "Please find attached our " + what + " " + d.number + " (" + std::to_string(d.pages) +
          (d.pages == 1 ? " page" : " pages") + ", " + d.attachment + ").\n";
  if (d.cancelled) text += "This order cancels an earlier order; please do not run the cancelled insertions.\n";
  text += "\n" + d.company + "\n";
  return text;
}

}  // namespace

std::string order_subject(const std::string& pattern, const outbox::OrderDescription& d) {
  std::string subject = pattern;
  replace_all(subject, "{document}", document_title(d));
  replace_all(subject, "{number}", d.number);
  replace_all(subject, "{publication}", d.publication_name);
  replace_all(subject, "{vendor}", d.vendor_name);
  replace_all(subject, "{company}", d.company);
  // Tested after the fields are filled in: "{document} {number}" already reads "Cancellation of
  // insertion order P1234-B" and stays, while "Order {number}" becomes "CANCELLATION: Order
  // P1234-B".
  if (d.cancelled && !says_cancel(subject)) subject = "CANCELLATION: " + subject;
  return subject;
}

// Built from the entry and the sender's domain alone, with no clock or random part, which keeps it
// equal between tries. A sender without "@" gets "localhost" as its domain.
std::string order_message_id(const std::string& id, const std::string& sender) {
  const size_t at = sender.rfind('@');
  return id + "." + "orbix@" + (at == std::string::npos ? std::string("localhost") : sender.substr(at + 1));
}

std::string order_message(const std::string& id, const outbox::OrderDescription& d, std::string_view pdf,
                          const MessageSettings& settings) {
  const Library& lib = gmime();
  // All addresses are checked before any part is built; an empty cc is allowed and simply leaves
  // the header out.
  if (!one_mailbox(settings.sender)) throw std::runtime_error("the sender \"" + settings.sender + "\" is no e-mail address");
  if (!one_mailbox(d.to)) throw std::runtime_error("the address \"" + d.to + "\" is no e-mail address");
  if (!d.cc.empty() && !one_mailbox(d.cc)) throw std::runtime_error("the cc address \"" + d.cc + "\" is no e-mail address");

  Owned<GMimeMessage> message(lib.g_mime_message_new(TRUE));
  lib.g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_FROM, d.company.c_str(), settings.sender.c_str());
  lib.g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_TO, d.attention.c_str(), d.to.c_str());
  if (!d.cc.empty()) lib.g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_CC, "", d.cc.c_str());
  lib.g_mime_message_set_subject(message.get(), order_subject(settings.subject, d).c_str(), "utf-8");
  lib.g_mime_message_set_message_id(message.get(), order_message_id(id, settings.sender).c_str());
  GDateTime* now = lib.g_date_time_new_now_local();
  lib.g_mime_message_set_date(message.get(), now);
  // The message keeps its own reference to the date, so this one is released at once.
  lib.g_date_time_unref(now);

  Owned<GMimeMultipart> mixed(lib.g_mime_multipart_new_with_subtype("mixed"));
  Owned<GMimeTextPart> text(lib.g_mime_text_part_new_with_subtype("plain"));
  lib.g_mime_text_part_set_charset(text.get(), "utf-8");
  lib.g_mime_text_part_set_text(text.get(), body_text(d).c_str());
  // The text goes in before the attachment, since the order of adding is the order of the parts in
  // the message. The multipart takes its own reference.
  lib.g_mime_multipart_add(mixed.get(), GMIME_OBJECT(text.get()));

  Owned<GMimePart> attachment(lib.g_mime_part_new_with_type("application", "pdf"));
  Owned<GMimeStream> content_stream(
      lib.g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(pdf.data()), pdf.size()));
  // DEFAULT says that the stream holds the raw, not yet encoded PDF; the base64 set below is
  // applied when the message is written.
  Owned<GMimeDataWrapper> content(lib.g_mime_data_wrapper_new_with_stream(content_stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  lib.g_mime_part_set_content(attachment.get(), content.get());
  lib.g_mime_part_set_content_encoding(attachment.get(), GMIME_CONTENT_ENCODING_BASE64);
  lib.g_mime_part_set_filename(attachment.get(), d.attachment.c_str());
  lib.g_mime_object_set_disposition(GMIME_OBJECT(attachment.get()), GMIME_DISPOSITION_ATTACHMENT);
  lib.g_mime_multipart_add(mixed.get(), GMIME_OBJECT(attachment.get()));
  lib.g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));

  Owned<GMimeStream> out(lib.g_mime_stream_mem_new());
  if (lib.g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), nullptr, out.get()) < 0) {
    throw std::runtime_error("the message of " + id + " cannot be made");
  }
  // The array belongs to the stream `out`, so its bytes are copied into the result, by length,
  // before `out` is released.
  GByteArray* bytes = lib.g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

}  // namespace orbix::cli
