// Small builders for report layouts and readers of the real output (pdfinfo,
// pdftotext, pdftoppm, zbarimg), shared by the report engine's tests.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/report/report_model.h"
#include "platform/report/report_output.h"

namespace talvora::report::testing {

inline Box label(std::string text, double x, double y, double w, double h, BoxKind kind = BoxKind::Label) {
  Box b;
  b.kind = kind;
  b.text = std::move(text);
  b.left = x;
  b.top = y;
  b.width = w;
  b.height = h;
  return b;
}

inline Box field(std::string column, double x, double y, double w, double h, std::string format = "") {
  Box b = label("", x, y, w, h, BoxKind::Field);
  b.column = std::move(column);
  b.format = std::move(format);
  return b;
}

inline Band band(BandKind kind, double height, std::vector<Box> boxes = {}, std::string dataSet = "") {
  Band b;
  b.kind = kind;
  b.height = height;
  b.boxes = std::move(boxes);
  b.dataSet = std::move(dataSet);
  return b;
}

// "Registro 0001".. in column NOME, the record number in NUM.
inline DataSet records(int count, const std::string& prefix = "Registro ") {
  DataSet d;
  d.columns = {"NUM", "NOME"};
  for (int i = 1; i <= count; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", i);
    d.rows.push_back({i, prefix + buf});
  }
  return d;
}

// Standard output of a command line.
inline std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }
inline std::string pdfText(const std::filesystem::path& pdf) { return run("pdftotext -layout " + quoted(pdf) + " -"); }
inline std::string pdfInfo(const std::filesystem::path& pdf) { return run("pdfinfo " + quoted(pdf)); }

// Writes the reports to a PDF as one job.
inline void writePdf(const std::filesystem::path& pdf, const std::vector<ReportRun>& runs, JobInfo info = {}) {
  PdfOutput out(pdf);
  runReport(runs, out, info);
}

// Positions of the texts in order in `haystack`; false when one is missing or out of order.
inline bool inOrder(const std::string& haystack, const std::vector<std::string>& texts,
                    std::string* missing = nullptr) {
  size_t at = 0;
  for (const std::string& t : texts) {
    const size_t found = haystack.find(t, at);
    if (found == std::string::npos) {
      if (missing) *missing = t;
      return false;
    }
    at = found + t.size();
  }
  return true;
}

inline size_t countOf(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size())) ++n;
  return n;
}

}  // namespace talvora::report::testing
