// The verification rules of one spot record (spotcheck/spot_rules.h).
#include "spotcheck/spot_rules.h"

namespace orbix::spotcheck {

namespace {

// Decides whether one spot record is kept, by running tests in a fixed order and returning the
// reason of the first that fails. Tests on the bytes come before the file lookups that depend on
// them, and the length test comes first because field_of cuts at fixed positions. The lookups
// share the caller's open files and overwrite their record buffers.
bool all_between(std::string_view text, unsigned char low, unsigned char high) {
  // Reading each byte as unsigned makes 200 compare as 200, not as a negative number. Empty text
  // passes.
  for (unsigned char c : text) {
    if (c < low || c > high) return false;
  }
  return true;
}

std::string_view field_of(std::string_view record, Field field) {
  return record.substr(static_cast<size_t>(field.position - 1), static_cast<size_t>(field.width));
}

// A get equal on key 0 with the buffer blanked and `keys` set from the spot
// record; true when the record is on file.
bool on_file(FileAccess& file, std::initializer_list<std::pair<Field, std::string_view>> keys) {
  // The same buffer serves record after record, so without blanking, values from an earlier lookup
  // could remain in fields not set here.
  file.rec.blank();
  for (const auto& [field, value] : keys) file.rec.set(field, value);
  // Every nonzero status counts as not on file, whatever its cause.
  return file.get_equal(0) == 0;
}

// The reason is held as a view, not copied, so it must outlive the result, as the reason constants
// do.
SpotCheck bad(Verdict verdict, std::string_view reason) { return SpotCheck{verdict, reason}; }

}  // namespace

SpotCheck verify_spot_record(SpotLookups& files, std::string_view record, bool verify_all_fields) {
  if (record.size() != static_cast<size_t>(mospot::layout.record_length) || !all_between(record, 32, 126))
    return bad(Verdict::unprintable, reason_unprintable);
  const std::string_view contract = field_of(record, mospot::contract_number);
  if (!all_between(contract, '0', '9')) return bad(Verdict::invalid, reason_contract_characters);
  if (!on_file(files.broadcast_texts, {{mobctext::contract_number, contract}}))
    return bad(Verdict::invalid, reason_contract_not_on_file);
  // Has to come before the other lookups, because the caller opens those three files only when all
  // fields are verified.
  if (!verify_all_fields) return SpotCheck{};

  const std::string_view client_code = field_of(record, mospot::client_code);
  // Blanks are allowed, so "AB 1" passes, while "ab01" fails because 'a' is 97.
  if (!all_between(client_code, 32, 96)) return bad(Verdict::invalid, reason_client_characters);
  if (!on_file(files.clients, {{client::client_code, client_code}})) return bad(Verdict::invalid, reason_client_not_on_file);
  // The client is part of the key, so a media type held only for another client is refused.
  if (!on_file(files.media_types,
               {{mbtype::client_code, client_code}, {mbtype::media_type, field_of(record, mospot::media_type)}}))
    return bad(Verdict::invalid, reason_media_type_not_on_file);
  if (!on_file(files.vendors, {{apvendor::vendor_code, field_of(record, mospot::vendor_code)}}))
    return bad(Verdict::invalid, reason_vendor_not_on_file);
  return SpotCheck{};
}

}  // namespace orbix::spotcheck
