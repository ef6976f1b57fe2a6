// The e-mail of one order (cli/order_message.h), built with GMime.
#include "cli/order_message.h"

#include <gmime/gmime.h>

#include <memory>

namespace orbix::cli {

namespace {

// GMime is started once for the process and shut down at its end.
void start_gmime() {
  static const bool started = [] {
    g_mime_init();
    std::atexit(g_mime_shutdown);
    return true;
  }();
  (void)started;
}

template <typename T>
struct Unref {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref<T>>;

// One mailbox as GMime reads it; false when `address` is not exactly one
// mailbox.
bool one_mailbox(const std::string& address) {
  Owned<InternetAddressList> list(internet_address_list_parse(nullptr, address.c_str()));
  if (!list || internet_address_list_length(list.get()) != 1) return false;
  InternetAddress* a = internet_address_list_get_address(list.get(), 0);
  if (!INTERNET_ADDRESS_IS_MAILBOX(a)) return false;
  const char* parsed = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
  return parsed && address == parsed && outbox::plausible_address(address);
}

void replace_all(std::string& text, std::string_view field, const std::string& value) {
  for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
    text.replace(at, field.size(), value);
}

std::string document_title(const outbox::OrderDescription& d) {
  const bool reservation = d.document == outbox::space_reservation_document;
  if (d.cancelled) return reservation ? "Cancellation of space reservation" : "Cancellation of insertion order";
  return reservation ? "Space reservation" : "Insertion order";
}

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
  if (d.cancelled && !says_cancel(subject)) subject = "CANCELLATION: " + subject;
  return subject;
}

std::string order_message_id(const std::string& id, const std::string& sender) {
  const size_t at = sender.rfind('@');
  return id + "." + "orbix@" + (at == std::string::npos ? std::string("localhost") : sender.substr(at + 1));
}

std::string order_message(const std::string& id, const outbox::OrderDescription& d, std::string_view pdf,
                          const MessageSettings& settings) {
  start_gmime();
  if (!one_mailbox(settings.sender)) throw std::runtime_error("the sender \"" + settings.sender + "\" is no e-mail address");
  if (!one_mailbox(d.to)) throw std::runtime_error("the address \"" + d.to + "\" is no e-mail address");
  if (!d.cc.empty() && !one_mailbox(d.cc)) throw std::runtime_error("the cc address \"" + d.cc + "\" is no e-mail address");

  Owned<GMimeMessage> message(g_mime_message_new(TRUE));
  g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_FROM, d.company.c_str(), settings.sender.c_str());
  g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_TO, d.attention.c_str(), d.to.c_str());
  if (!d.cc.empty()) g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_CC, "", d.cc.c_str());
  g_mime_message_set_subject(message.get(), order_subject(settings.subject, d).c_str(), "utf-8");
  g_mime_message_set_message_id(message.get(), order_message_id(id, settings.sender).c_str());
  GDateTime* now = g_date_time_new_now_local();
  g_mime_message_set_date(message.get(), now);
  g_date_time_unref(now);

  Owned<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
  Owned<GMimeTextPart> text(g_mime_text_part_new_with_subtype("plain"));
  g_mime_text_part_set_charset(text.get(), "utf-8");
  g_mime_text_part_set_text(text.get(), body_text(d).c_str());
  g_mime_multipart_add(mixed.get(), GMIME_OBJECT(text.get()));

  Owned<GMimePart> attachment(g_mime_part_new_with_type("application", "pdf"));
  Owned<GMimeStream> content_stream(
      g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(pdf.data()), pdf.size()));
  Owned<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(content_stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(attachment.get(), content.get());
  g_mime_part_set_content_encoding(attachment.get(), GMIME_CONTENT_ENCODING_BASE64);
  g_mime_part_set_filename(attachment.get(), d.attachment.c_str());
  g_mime_object_set_disposition(GMIME_OBJECT(attachment.get()), GMIME_DISPOSITION_ATTACHMENT);
  g_mime_multipart_add(mixed.get(), GMIME_OBJECT(attachment.get()));
  g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));

  Owned<GMimeStream> out(g_mime_stream_mem_new());
  if (g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), nullptr, out.get()) < 0) {
    throw std::runtime_error("the message of " + id + " cannot be made");
  }
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

}  // namespace orbix::cli
