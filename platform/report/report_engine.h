// Lays a job out whole before anything is painted, so "page n of total" is
// known on every page; then paints the prepared pages with one QPainter
// routine on whatever device an output gives it (PDF, printer, screen).
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

#include "platform/report/report_model.h"

class QPainter;
class QPagedPaintDevice;

namespace talvora::report {

// One thing to draw, in pixels at 96 per inch from the page's top-left corner.
struct DrawItem {
  enum class Kind { Text, Line, Rect, Image, Bars };
  Kind kind = Kind::Rect;
  QRectF rect;  // Rect, Image and Bars: where; Text: the line's box
  QLineF line;
  QRectF clip;  // when not null, the item is cut at it
  QColor color = Qt::black;
  double pen = 1;
  bool dotted = false;
  // Text: drawn from `origin` (baseline start) after moving to `pivot` and turning by `rotation`.
  QString text;
  int font = 0;  // index into PreparedJob::fonts
  QPointF pivot;
  QPointF origin;
  int rotation = 0;
  bool macros = false;  // holds "{page}" or "{pages}"
  Align align = Align::Left;
  std::shared_ptr<const QImage> image;
  std::shared_ptr<const std::vector<QRectF>> bars;  // relative to rect's corner
};

struct PreparedPage {
  double widthMm = 0, heightMm = 0;
  double widthPx = 0, heightPx = 0;
  int number = 1;  // within its report
  int report = 0;  // index of its report in the job
  std::vector<DrawItem> items;
};

struct PreparedFont {
  QFont font;     // sized for a 96 dpi device
  double px = 9;  // character height
};

struct PreparedJob {
  std::vector<PreparedPage> pages;
  std::vector<PreparedFont> fonts;
};

// Lays out the reports in order as one job; each report's pages are numbered
// from 1. Raises EReport for a missing font or data set, a bad bar code text or
// a job beyond the page limit.
PreparedJob prepareJob(const std::vector<ReportRun>& runs);
PreparedJob prepareReport(const Report& report, const DataSets& data);

// The installed family that stands for a layout's font name ("Arial" is
// "Liberation Sans", "Courier New" "Liberation Mono", "Times New Roman"
// "Liberation Serif"); raises EReport naming the font when it is not installed.
QString installedFamily(const std::string& family);

// Width in pixels of a single line of text in the font, measured at 96 dpi as
// the layout measures it (layouts count the columns that fit a width with it).
double textWidth(const Font& font, const std::string& text);
// Height in pixels of one line of text in the font, as memos stack their
// lines (layouts size their boxes to whole lines with it).
double lineHeight(const Font& font);
// The text cut after its last character that still fits the width, so a
// value never runs into the box beside it (the whole text when it fits).
std::string cutToWidth(const Font& font, const std::string& text, double width);
// The largest character height of the family at which a line of `columns`
// characters fits the width: texts wrapped by count are not wrapped again.
double heightForColumns(const std::string& family, int columns, double width);

// Paints one page; the painter's coordinates are already pixels at 96 per
// inch. `dpi` is the device's, for the font sizes.
void paintPage(QPainter& painter, const PreparedJob& job, const PreparedPage& page, double dpi);

// Called after each page painted, with the page's index and the page count.
using PageProgress = std::function<void(int done, int total)>;

// Paints every page on a PDF writer or printer, setting each page's size.
// Returns false when painting could not begin (the device did not open).
bool paintJob(QPagedPaintDevice& device, const PreparedJob& job, const PageProgress& progress = {});

// The page drawn into an image at the given resolution (white background).
QImage renderPage(const PreparedJob& job, size_t page, double dpi);

}  // namespace talvora::report
