// Built where Pango and Cairo were not found: the rest of the program works without printing.
#include "print/report_pdf.h"

namespace qm {

bool PdfAvailable() {
    return false;
}

Result<std::string> ReportPdf(const std::vector<Player_data>&, const PdfOptions&) {
    return Error{"PDF export is unavailable: this build has no Pango and Cairo"};
}

}  // namespace qm
