// Printed reports: a report's players as an A4 PDF (the results table, the by-question chart
// and each student's answers), drawn with Cairo and laid out with Pango, which shapes Arabic
// and orders mixed lines. Knows the records and the by-question model; nothing of screens.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "common/records.h"

namespace qm {

struct PdfOptions {
    std::string title;    // on the first page; "" for none
    bool arabic = false;  // headings in Arabic and the pages laid out right to left
};

// Whether this build can write PDFs (it was built with Pango and Cairo).
bool PdfAvailable();

// The PDF's bytes, or why there are none (no Pango and Cairo in this build, or Cairo failed).
Result<std::string> ReportPdf(const std::vector<Player_data>& players, const PdfOptions& options);

}  // namespace qm
