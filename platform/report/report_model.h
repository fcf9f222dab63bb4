// What a printed report is made of, as plain data: data sets handed in by the
// caller, bands that repeat over their records, boxes placed on the bands and
// the paper they go on. The engine (report_engine.h) lays them out into pages.
// Sizes are pixels at 96 per inch, fonts are character heights in pixels,
// margins are millimetres; colours are 0xRRGGBB.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"

namespace talvora::report {

// Any failure of a report run: a bad template, a missing font, a file that was
// not written, a printer the spooler does not know.
class EReport : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A table of values, as the screens and layouts hand their queries and
// in-memory tables to a report. Column names match without regard to case.
struct DataSet {
  std::vector<std::string> columns;
  std::vector<std::vector<Variant>> rows;

  int columnIndex(std::string_view name) const;                     // -1 when absent
  const Variant& value(size_t row, std::string_view column) const;  // empty when absent
};
// Data sets by the names the layouts give them ("frxDBDataset1", "itens"...).
using DataSets = std::map<std::string, DataSet, std::less<>>;

struct Font {
  std::string family = "Arial";  // "Arial", "Courier New", "Times New Roman" or an installed family
  double height = 9;             // character height in pixels
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

enum class Align { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };
enum class PageRule { All, FirstOnly, FromSecond };

enum class BoxKind {
  Label,    // fixed text; "{page}" and "{pages}" become the page number and the report's page count
  Field,    // the value of a data set's column at the current record
  Memo,     // text of several lines (fixed or bound), wrapped at the width, optionally growing
  Line,     // from (left, top) to (left + width, top + height)
  Frame,    // the sides of a rectangle
  Strip,    // a filled rectangle (grey caption strips, shaded rows)
  Image,    // a picture from a file or from bytes, scaled into the box
  QrCode,   // QR code of the text or the bound value
  Code128,  // Code 128 (set C) of the digits of the text or the bound value
  Sum,      // sum of a column over the records of the enclosing scope
  Count,    // number of records of the enclosing scope
  Panel,    // a group of boxes, placed where they are or stacked top to bottom
};

struct Box {
  BoxKind kind = BoxKind::Label;
  std::string name;
  double left = 0, top = 0, width = 0, height = 0;
  bool visible = true;

  std::string text;        // fixed text or bar-code content
  std::string dataSet;     // bound data set ("" = the data set of the band being printed)
  std::string column;      // bound column; empty = not bound
  std::string format;      // FormatFloat pattern of numbers ("#,##0.00")
  std::string dateFormat;  // FormatDateTime pattern of dates held as numbers ("dd/mm/yyyy")

  Font font;
  uint32_t color = 0x000000;
  std::optional<uint32_t> background;
  Align align = Align::Left;
  VAlign valign = VAlign::Top;
  bool wrap = true;     // memos: break lines at the width
  bool grow = false;    // memos and panels: height follows the content
  double fitFloor = 0;  // > 0: shrink the font a point at a time, not below this many points, until the text fits
  int rotation = 0;     // 0, or 90 (text reading upwards)

  double pen = 1;  // lines and frames
  bool dotted = false;
  std::string sides = "ltrb";  // frame sides drawn

  std::string imageFile;  // pictures: a file, else the bytes below (JPEG, PNG, BMP)
  std::string imageBytes;
  bool stretch = false;  // pictures: fill the box instead of keeping proportions, centred

  char qrLevel = 'L';  // L, M, Q, H
  int quietZone = 1;   // bar codes: blank modules around the code

  bool stack = false;              // panels: children top to bottom in order, hidden ones taking no room
  PageRule pages = PageRule::All;  // side panels and the watermark: on which pages
  std::vector<Box> children;
};

enum class BandKind {
  Title,         // once, on the first page below the page headers
  PageHeader,    // top of every page
  ColumnHeader,  // every page, above the records
  GroupHeader,   // when the group column's value changes
  Detail,        // once per record of its data set
  SubDetail,     // after each master record: its own bands over its linked records
  GroupFooter,   // after the last record of a group
  Summary,       // once, after the last record
  PageFooter,    // bottom of every page
  Header,        // inside a sub-detail: once before its records
  Footer,        // inside a sub-detail: once after its records
};

struct Report;
struct Band;

// What a band's before-print handler sees and may change. Changes to the band,
// its boxes or the report stay for the rest of the run; `print = false` skips
// this one printing only.
struct BandEvent {
  Band& band;
  Report& report;
  int page = 1;
  int record = 0;  // index of the record being printed in its data set (0 when none)
  const DataSet* data = nullptr;
  bool print = true;

  Box* box(std::string_view name);  // searched in the band and its panels; null when absent
  const Variant& value(std::string_view column) const;
  // Height the box takes with its current text and font (memos wrapped, panels stacked).
  double measuredHeight(const Box& b) const;
  std::function<double(const Box&)> measure;  // set by the engine
};

struct Band {
  BandKind kind = BandKind::Detail;
  std::string name;
  double height = 0;
  bool visible = true;
  bool autoHeight = false;  // height is exactly that of the content (else at least `height`)
  bool stack = false;       // boxes top to bottom in order, hidden ones taking no room
  PageRule pages = PageRule::All;
  std::optional<uint32_t> background;
  std::string dataSet;      // Detail and SubDetail: the records ("" = one record)
  std::string masterField;  // SubDetail: the master's column ...
  std::string detailField;  // ... that this data set's column must equal ("" = every record)
  std::string groupField;   // GroupHeader and GroupFooter
  std::vector<Box> boxes;
  std::vector<Band> bands;  // SubDetail: its Header, GroupHeader, Detail, SubDetail, GroupFooter, Footer bands
  std::function<void(BandEvent&)> beforePrint;
};

struct PageSetup {
  double widthMm = 210;
  double heightMm = 297;  // 0: roll paper, one page exactly as long as its content
  double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;

  static PageSetup a4(bool landscape = false);
  static PageSetup custom(double widthMm, double heightMm);
  // Roll paper of a width given in pixels; the paper's width is the nearest whole millimetre.
  static PageSetup roll(double widthPx);
  bool isRoll() const { return heightMm <= 0; }
};

struct PageEvent {
  Report& report;
  int page = 1;
};

struct Report {
  std::string title;
  PageSetup page;
  std::vector<Band> bands;
  // Beside the bands, which start right of a panel on the pages it is on; a
  // panel aligned Right stands at the right margin (its `left` the gap to it)
  // and the bands end before it.
  std::vector<Box> sidePanels;
  std::optional<Box> watermark;  // drawn behind the bands; left and top from the band area's corner
  std::function<void(PageEvent&)> beforePage;

  Band* band(std::string_view name);  // searched in sub-details too; null when absent
};

// One report of a job with its data.
struct ReportRun {
  ReportRun(const Report& r, const DataSets& d) : report(&r), data(&d) {}
  const Report* report;
  const DataSets* data;
};

}  // namespace talvora::report
