// What "Salvar PDF" proposes for a fiscal document's receipt (the DANFCE of an
// NFC-e, the DANFE of an NF-e, whatever the job's title: the job names its
// document, or is titled by its XML or by its key alone): "<key>.pdf" in the Talvora folder's PDF folder,
// where the program keeps the receipts it saves itself, and a line saying
// that the saved file is that document's receipt. Other reports keep the
// preview's own proposal.
#pragma once

#include "platform/report/preview_dialog.h"

namespace talvora::app {

// The PDF folder of the Talvora folder: "ArquivosXML/PDF".
std::filesystem::path pastaPdfTalvora();

report::PropostaPdf propostaPdfDocumentoFiscal(const report::JobInfo& info);

// Installs the proposal above in the preview; the program does it at start.
void instalarPropostaPdf();

}  // namespace talvora::app
