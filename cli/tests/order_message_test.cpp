// The e-mail of one order as the publication receives it: its headers, the
// text that says what is attached (and that an order cancels one), the PDF
// as the attachment, and the addresses it refuses.
#include "cli/order_message.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace orbix::cli {
namespace {

// A complete two-page insertion order with no cc. It is returned by value, so each test changes
// just the fields its case is about; the expected texts below spell out these values and must
// change with them.
outbox::OrderDescription herald_order() {
  outbox::OrderDescription d;
  d.document = std::string(outbox::insertion_order_document);
  d.number = "P1234-B";
  d.publication_name = "MORNING HERALD";
  d.vendor_name = "HERALD GROUP";
  d.to = "ads@herald.example";
  d.attention = "Ad Desk";
  d.attachment = "P1234-B.pdf";
  d.pages = 2;
  d.company = "ORBIX DEMO AGENCY";
  return d;
}

const MessageSettings settings{"orders@agency.example", "{document} {number} for {publication} from {company}"};

// The message's text part: from the blank line after its part header to
// the next boundary.
std::string text_part(const std::string& message) {
  // A failed find can be passed on as the next start position, since a search from npos finds
  // nothing; one check after all three is enough.
  const size_t type = message.find("Content-Type: text/plain");
  const size_t start = message.find("\n\n", type);
  // This matches the newline directly before the boundary. A body ending "AGENCY\n\n--" therefore
  // keeps its own last newline, while a body line starting with "--" would cut the text short.
  const size_t end = message.find("\n--", start);
  // Without this check, npos + 2 would wrap round to 1 and return unrelated text. An empty string
  // fails the caller's comparison instead.
  if (type == std::string::npos || start == std::string::npos || end == std::string::npos) return "";
  return message.substr(start + 2, end - start - 2);
}

TEST(OrderMessage, HeadersNameTheAgencyThePublicationAndTheOrder) {
  outbox::OrderDescription d = herald_order();
  d.cc = "copy@herald.example";
  // The 18 bytes given as the PDF encode to exactly 24 base64 characters without padding. The page
  // count in the text comes from the order, not from these bytes.
  const std::string m = order_message("E17", d, "%PDF-1.4 two pages", settings);
  // A string ending in a newline pins the whole value; the Content-Type one has none, so
  // parameters may follow it.
  for (const std::string header :
       {"From: ORBIX DEMO AGENCY <orders@agency.example>\n", "To: Ad Desk <ads@herald.example>\n",
        "Cc: copy@herald.example\n", "Subject: Insertion order P1234-B for MORNING HERALD from ORBIX DEMO AGENCY\n",
        "Message-Id: <E17.orbix@agency.example>\n", "Content-Type: application/pdf",
        "Content-Disposition: attachment; filename=P1234-B.pdf\n", "Content-Transfer-Encoding: base64\n",
        "\nJVBERi0xLjQgdHdvIHBhZ2Vz\n"}) {
    EXPECT_NE(m.find(header), std::string::npos) << header << " in\n" << m;
  }
  EXPECT_NE(m.find("Date: "), std::string::npos) << m;
  EXPECT_EQ(text_part(m),
            "To: MORNING HERALD\n"
            "Attn: Ad Desk\n"
            "\n"
            "Please find attached our insertion order P1234-B (2 pages, P1234-B.pdf).\n"
            "\n"
            "ORBIX DEMO AGENCY\n");
  // A sender without "@" has no domain to give, so the id falls back to localhost. It is asked for
  // directly because order_message refuses such a sender.
  EXPECT_EQ(order_message_id("E17", "agency"), "E17.orbix@localhost");
}

TEST(OrderMessage, ACancellingReservationOfOnePageSaysSoWithoutAnAttention) {
  outbox::OrderDescription d = herald_order();
  d.document = std::string(outbox::space_reservation_document);
  d.cancelled = true;
  // An empty attention drops the whole "Attn:" line.
  d.attention.clear();
  d.pages = 1;
  const std::string m = order_message("E18", d, "%PDF", settings);
  EXPECT_EQ(m.find("Cc:"), std::string::npos) << m;
  EXPECT_NE(m.find("Subject: Cancellation of space reservation P1234-B for MORNING HERALD"),
            std::string::npos)
      << m;
  EXPECT_EQ(text_part(m),
            "To: MORNING HERALD\n"
            "\n"
            "Please find attached our cancellation of space reservation P1234-B (1 page, P1234-B.pdf).\n"
            "This order cancels an earlier order; please do not run the cancelled insertions.\n"
            "\n"
            "ORBIX DEMO AGENCY\n");
  // A subject that does not say it cancels gets the word in front; every
  // field of the pattern is filled in, however often it comes.
  EXPECT_EQ(order_subject("{number}: {vendor}/{vendor} {publication}", d),
            "CANCELLATION: P1234-B: HERALD GROUP/HERALD GROUP MORNING HERALD");
  // The pattern already says "Cancel", so no "CANCELLATION: " is put in front.
  EXPECT_EQ(order_subject("Cancel {number}", d), "Cancel P1234-B");
  d.cancelled = false;
  // The document name gets a capital when it opens the subject, though the body has it in small
  // letters.
  EXPECT_EQ(order_subject("{document} {number}", d), "Space reservation P1234-B");
}

TEST(OrderMessage, AnAddressThatIsNotOneMailboxIsRefusedByName) {
  const struct Case {
    std::string sender, to, cc, message;
  } cases[] = {
      {"orders", "ads@herald.example", "", "the sender \"orders\" is no e-mail address"},
      {"orders@agency.example", "ads@herald.example, b@herald.example", "",
       "the address \"ads@herald.example, b@herald.example\" is no e-mail address"},
      {"orders@agency.example", "ads@herald.example", "Copy <copy@herald.example>",
       "the cc address \"Copy <copy@herald.example>\" is no e-mail address"},
  };
  // Each case has one bad address, so the message must name the right field.
  for (const Case& c : cases) {
    outbox::OrderDescription d = herald_order();
    d.to = c.to;
    d.cc = c.cc;
    try {
      order_message("E19", d, "%PDF", MessageSettings{c.sender, settings.subject});
      // Reached only if nothing was thrown; the failure is recorded and the remaining cases still
      // run.
      ADD_FAILURE() << "made: " << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace orbix::cli
