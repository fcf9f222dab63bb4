// Where the one-page NF-e prints (events, voidings) go: the printer's preview
// or queue, or a PDF file, with the printer's spooler and preview hooks.
#pragma once

#include <string>

#include "platform/report/report_model.h"
#include "platform/report/report_output.h"

namespace talvora::fiscal {

class TOrvaNFeDANFeRL;

// Previews the report when the printer asks for it, else prints it on the
// printer's queue (empty: the default printer); copies below 1 print one.
void ImprimirRelatorioDANFe(const TOrvaNFeDANFeRL& AOwner, const report::Report& ARelatorio, report::JobInfo AInfo);
// Writes the report to the PDF file.
void GravarRelatorioDANFePDF(const report::Report& ARelatorio, const report::JobInfo& AInfo, const std::string& AFile);

}  // namespace talvora::fiscal
