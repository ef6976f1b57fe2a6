// Report output: the printer LPT1: or the report file, opened by
// open_report_output. (Filled in by the report-output module.)
#pragma once

namespace orbix {
class ReportOutput {
 public:
  virtual ~ReportOutput() = default;
};
}  // namespace orbix
