// The text form of the app doctor's report.
#include "internal/cli/apps/app_doctor.h"
#include "internal/cli/frame/output.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// "ready" needs both flags. An OK report with warnings is "needs fixes", and any report that is
// not OK is "blocked" whatever Ready holds.
std::string statusWord(const appDoctorReport& report) {
  if (report.OK && report.Ready) return "ready";
  if (report.OK) return "needs fixes";
  return "blocked";
}

// An empty list prints nothing, not even its title.
void writeList(std::string& text, std::string_view title, const std::vector<std::string>& items) {
  if (items.empty()) return;
  text += std::string(title) + "\n";
  for (const std::string& item : items) text += "  - " + item + "\n";
}

}  // namespace

// The Findings block is left out when there are none, but the "Next:" heading is always written,
// even for an empty list. The final newline is trimmed so the caller decides how the text ends.
std::string formatAppDoctorReport(const appDoctorReport& report) {
  std::string text = "Orvanta app doctor\n";
  writeField(text, "directory", report.Directory);
  writeField(text, "framework", report.Framework);
  writeField(text, "manifest", report.ManifestPath);
  writeField(text, "helper", report.HelperPath);
  writeField(text, "status", statusWord(report));
  writeList(text, "Fixed:", report.Fixed);
  if (!report.Findings.empty()) {
    text += "Findings:\n";
    for (const appDoctorFinding& finding : report.Findings) {
      text += "  - [" + finding.Severity + "] " + finding.ID + ": " + finding.Message + "\n";
      if (!finding.Fix.empty()) text += "    fix: " + finding.Fix + "\n";
    }
  }
  text += "Next:\n";
  for (const std::string& hint : report.Next) text += "  - " + hint + "\n";
  return trimTrailingNewlines(text);
}

}  // namespace orvanta::cli
