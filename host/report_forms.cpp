// The selection forms of KELROPTS (host/report_forms.h holds the layouts).
#include "host/report_forms.h"

#include <vector>

#include "frame/dates.h"

namespace orbix::host {

namespace {

using K = FieldKind;

// Default hint of code() and number(); a field whose blank means something else has to pass its
// own.
const std::string all = "(blank = all)";

// Cut-off date fields at positions 1-6, today's date to start with.
std::vector<FormField> date_fields(const std::string& what) {
  // Read once, so that month, day and year come from the same day.
  StoredDate d = today_stored();
  return {
      {.label = what + " month", .position = 1, .width = 2, .kind = K::month, .initial = d.month, .required = true},
      {.label = what + " day", .position = 3, .width = 2, .kind = K::day, .initial = d.day, .required = true},
      {.label = what + " year", .position = 5, .width = 2, .kind = K::year, .initial = d.year, .required = true,
       .hint = "(two digits)"},
  };
}

// The whole-form check of a form whose fields 0-2 are a date.
std::string check_first_date(const std::vector<std::string>& v, int& field) {
  // The index into v of the field to go back to on an error: 1 is the day. It is set before the
  // check and so counts only when a message comes back.
  field = 1;
  return check_date(v[0], v[1], v[2]);
}

// Starts at "N" unless the caller says otherwise, so a report does the optional thing only when
// the operator asks for it.
FormField yes_no(const std::string& label, int position, const std::string& initial = "N") {
  return {.label = label, .position = position, .width = 1, .kind = K::choice, .choices = "YN", .initial = initial,
          .required = true, .hint = "(Y/N)"};
}

FormField output_field(int position) {
  return {.label = "Output to screen or printer", .position = position, .width = 1, .kind = K::choice,
          .choices = "SP", .initial = "P", .required = true, .hint = "(S = screen, P = printer)"};
}

// Sets neither a required mark nor an initial value, unlike yes_no() and output_field().
FormField code(const std::string& label, int position, int width, const std::string& hint = all) {
  return {.label = label, .position = position, .width = width, .kind = K::code, .hint = hint};
}

FormField number(const std::string& label, int position, int width, const std::string& hint = all) {
  return {.label = label, .position = position, .width = width, .kind = K::number, .hint = hint};
}

// Two numberings meet here. `.position` is the place in the selection and must match what the
// report reads; the place in the vector is the index that the checks use in v. Inserting a field
// in the middle shifts the indexes after it, so the checks must follow.
std::vector<ReportForm> make_forms() {
  std::vector<ReportForm> forms;

  {
    // The date comes first because check_first_date reads v[0] to v[2]. The fields then join
    // without gaps: vendor 7-10, publication 11-14, SR# 15-19, client 20-23, media type 24-35,
    // order number 36-40.
    auto fields = date_fields("Material closing cut-off");
    fields.push_back(code("Vendor code", 7, 4));
    fields.push_back(code("Publication code", 11, 4));
    fields.push_back(number("SR#", 15, 5));
    fields.push_back(code("Client code", 20, 4));
    fields.push_back(code("Media type", 24, 12));
    fields.push_back(number("Order number (ORD#)", 36, 5, "(blank = new orders)"));
    forms.push_back({"BUYSLIPS", "Print Insertion Orders", {.fields = fields, .check = check_first_date}});
  }
  {
    std::vector<FormField> fields = {
        number("SR#", 1, 5, "(blank = all not yet printed)"),
        yes_no("Print as a new revision", 6),
    };
    forms.push_back({"HOLDSLIP", "Print Space Reservation Orders", {.fields = fields}});
  }
  {
    // The check below uses indexes 8, 9 and 10 of this list: number of months, first month and
    // year.
    std::vector<FormField> fields = {
        {.label = "Schedule by", .position = 1, .width = 1, .kind = K::choice, .choices = "MCP", .initial = "P",
         .required = true, .hint = "(M media type, C campaign, P product)"},
        {.label = "Client code", .position = 2, .width = 4, .kind = K::code, .required = true},
        code("Campaign or product code", 6, 4),
        code("Media type", 10, 12),
        code("Vendor code", 22, 4),
        code("Publication code", 26, 4),
        yes_no("Use the print parameters", 30),
        {.label = "Amounts", .position = 31, .width = 1, .kind = K::choice, .choices = "GB", .initial = "G",
         .required = true, .hint = "(G = gross, B = billing)"},
        {.label = "Number of months", .position = 32, .width = 2, .kind = K::number, .low = 0, .high = 99,
         .hint = "(blank or 0 = all months)"},
        {.label = "First month", .position = 34, .width = 2, .kind = K::month},
        {.label = "Year of the first month", .position = 36, .width = 2, .kind = K::year, .hint = "(two digits)"},
        output_field(38),
    };
    // A period needs a start: with "3" months and no first month, field becomes 9 and the message
    // asks for it. With blank or 0 months, both start fields may stay blank.
    auto check = [](const std::vector<std::string>& v, int& field) -> std::string {
      // The test for empty must come first, since std::stoi throws on an empty string.
      bool months = !v[8].empty() && std::stoi(v[8]) > 0;
      if (months && v[9].empty()) {
        field = 9;
        return "Enter the first month of the schedule.";
      }
      if (months && v[10].empty()) {
        field = 10;
        return "Enter the year of the first month.";
      }
      // An empty message accepts the form.
      return "";
    };
    forms.push_back({"SKEDPREP", "Print an Insertion Schedule", {.fields = fields, .check = check}});
  }
  {
    // Client stands before vendor here, the other way round from BUYSLIPS.
    auto fields = date_fields("Material closing through");
    fields.push_back(code("Client code", 7, 4));
    fields.push_back(code("Vendor code", 11, 4));
    fields.push_back(output_field(15));
    forms.push_back({"DUEDATES", "Print Ad Material Closing List", {.fields = fields, .check = check_first_date}});
  }
  {
    std::vector<FormField> fields = {
        yes_no("Colour code list", 1),
        yes_no("Space code list", 2),
        yes_no("Publication list", 3),
        code("  for vendor code", 4, 4),
        yes_no("Campaign list", 8),
        code("  for client code", 9, 4),
        yes_no("Product list", 13),
        code("  for client code", 14, 4),
        yes_no("Daypart list", 18),
        output_field(19),
    };
    auto check = [](const std::vector<std::string>& v, int& field) -> std::string {
      // The indexes of the six list questions. 3, 5 and 7 are the codes that narrow a list and 9
      // is the output, so a code "Y" does not count as a chosen list.
      for (int i : {0, 1, 2, 4, 6, 8}) {
        if (v[i] == "Y") return "";
      }
      field = 0;
      return "Choose at least one list (Y).";
    };
    forms.push_back({"CODEBOOK", "Print Lists", {.fields = fields, .check = check}});
  }
  return forms;
}

}  // namespace

const ReportForm* find_report_form(const std::string& program) {
  // Built at the first call and not changed afterwards, so the pointers handed out stay valid
  // until the program ends.
  static const std::vector<ReportForm> forms = make_forms();
  for (const ReportForm& form : forms) {
    if (form.program == program) return &form;
  }
  return nullptr;
}

}  // namespace orbix::host
