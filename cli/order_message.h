// The e-mail of one order of the outbox (frame/order_outbox.h): a MIME
// message built by GMime, the distribution's MIME library, so that headers
// with characters beyond ASCII, the attachment's encoding and the parts'
// boundaries are as mail systems expect them.
//
//   header / part       what
//   ------------------  -------------------------------------------------------------
//   From                the agency's name and order_mail.sender
//   To                  the description's attention (as the name) and to
//   Cc                  the description's cc, when there is one
//   Subject             order_mail.subject with its fields filled in (below)
//   Message-ID          <ID@the sender's domain>: the same for every try of one entry,
//                       so a message sent twice could be told by the receiver
//   Date                when the message is made
//   text part           who it is for, what is attached, and a cancellation said so
//   attachment          the PDF as application/pdf, base64, named as the description
//                       says ("P1234-B.pdf")
//
// Subject fields: {document} "Insertion order", "Space reservation", or for an
// order that cancels an earlier one "Cancellation of insertion order";
// {number} as printed ("P1234-B"); {publication} the publication's name (the
// vendor's for an order to the vendor itself); {vendor} the vendor's name;
// {company} the agency's. The default subject gives "Insertion order P1234-B
// for MORNING HERALD from ORBIX DEMO AGENCY". An order that cancels an earlier
// one whose subject would not say so gets "CANCELLATION: " in front.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "frame/order_outbox.h"

namespace orbix::cli {

struct MessageSettings {
  std::string sender;   // order_mail.sender
  std::string subject;  // order_mail.subject, UTF-8
};

// The subject of the order described by `d`.
std::string order_subject(const std::string& pattern, const outbox::OrderDescription& d);

// The message for entry `id` with its PDF, as the bytes a sendmail-like
// command reads with -t. Throws std::runtime_error naming the address when
// one of them cannot be used in a message.
std::string order_message(const std::string& id, const outbox::OrderDescription& d, std::string_view pdf,
                          const MessageSettings& settings);

// The Message-ID of entry `id` sent from `sender` (without the angle brackets).
std::string order_message_id(const std::string& id, const std::string& sender);

}  // namespace orbix::cli
