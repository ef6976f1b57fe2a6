// The verification rules of one broadcast spot record (file MOSPOT, 588
// characters, layout in frame/layouts.h): which tests run, in which order,
// and the reason text of the first one that fails.
//
//   step  rule (the first that fails decides)         reason text                                         counted
//   ----  ------------------------------------------  --------------------------------------------------  -----------
//     1   every one of the 588 bytes is 32 to 126     "Unprintable characters "                           unprintable
//         (a zero byte, 127 and every byte from 128
//         up fail, wherever they are)
//     2   the 5 characters of contract_number are     "Invalid character or blanks in contract number."  invalid
//         digits
//     3   MOBCTEXT holds that contract_number         "Contract number not in broadcast text file."      invalid
//   only with verify_all_fields:
//     4   each of the 4 characters of client_code     "Invalid character in client field "               invalid
//         is 32 to 96 (no lower case, none of {|}~)
//     5   CLIENT holds client_code                    "Not in client file "                               invalid
//     6   MBTYPE holds client_code + media_type       "Not in media type file "                           invalid
//         (always passes without a media type file,
//         media_type_file_flag 0)
//     7   APVENDOR holds vendor_code                  "Not in vendor file "                               invalid
//
// Each lookup is a get equal on key 0 through the file's access routine,
// with the whole record buffer blanked first and the key fields set from the
// spot record. The reason texts keep their trailing blanks.
#pragma once

#include <string_view>

#include "frame/file_access.h"
#include "frame/frame.h"

namespace orbix::spotcheck {

inline constexpr std::string_view reason_unprintable = "Unprintable characters ";
inline constexpr std::string_view reason_contract_characters = "Invalid character or blanks in contract number.";
inline constexpr std::string_view reason_contract_not_on_file = "Contract number not in broadcast text file.";
inline constexpr std::string_view reason_client_characters = "Invalid character in client field ";
inline constexpr std::string_view reason_client_not_on_file = "Not in client file ";
inline constexpr std::string_view reason_media_type_not_on_file = "Not in media type file ";
inline constexpr std::string_view reason_vendor_not_on_file = "Not in vendor file ";

enum class Verdict { good, unprintable, invalid };

struct SpotCheck {
  Verdict verdict = Verdict::good;
  std::string_view reason;  // empty when good
};

// The files the rules look up, made on the program's frame. MOBCTEXT is
// always opened; the other three only when all fields are verified.
struct SpotLookups {
  explicit SpotLookups(Frame& f)
      : broadcast_texts(f, mobctext::layout), clients(f, client::layout), media_types(f, mbtype::layout),
        vendors(f, apvendor::layout) {}
  FileAccess broadcast_texts;  // MOBCTEXT
  FileAccess clients;          // CLIENT
  FileAccess media_types;      // MBTYPE
  FileAccess vendors;          // APVENDOR
};

// verify_spot_record: the rules above on one 588-byte record.
SpotCheck verify_spot_record(SpotLookups& files, std::string_view record, bool verify_all_fields);

}  // namespace orbix::spotcheck
