// The record templates of the NF-e TXT form: for each layout version, which
// records exist, in what order, under which XML group they are filled and which
// fields each one carries. The generator's TXT twin fills them while the XML is
// written.
#pragma once

#include <string>

namespace talvora::fiscal {

// The template of a layout version ("1.10", "2.00", "3.10" or "4.00", compared
// exactly); any other text gives an empty template, and then no TXT is made.
// Each line is "<" + group id + ">", blanks, the record id and "|" + field + "¨"
// per field, upper-cased (a to z only) and followed by LF and then CR.
std::string MontarLayoutTXTNFe(const std::string& Versao);

}  // namespace talvora::fiscal
