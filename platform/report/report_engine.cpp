/*
 * Turns report definitions and their data into pages of positioned drawing items, measured in
 * pixels at 96 per inch. A Layout walks the bands of one report: a band is first laid out into
 * items counted from its own top, then placed at the running height y_, opening a new page when it
 * does not fit. Opening and closing pages print header and footer bands through the same
 * printBand, so the flags inSetup_ and fresh_ keep that from breaking pages again. Page number
 * macros are filled in last, once the page count is known. Fonts and their metrics are cached by
 * index, and the text measuring functions at the end share one such cache for the whole program.
 */
#include "platform/report/report_engine.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>

#include "platform/datetime.h"
#include "platform/number_format.h"
#include "platform/report/barcode.h"
#include "platform/text.h"
#include "platform/unicode.h"

namespace talvora::report {

namespace {

// Pixels per millimetre at 96 to the inch: paper 210 mm wide comes to about 793.7 pixels.
constexpr double kPxPerMm = 96.0 / 25.4;
// Slack in pixels for comparing sums of fractions, so that a band or word that fits exactly is not
// pushed on by rounding.
constexpr double kEpsilon = 0.01;
// A layout whose arithmetic runs away (a band millions of pixels tall) stops
// here instead of filling the disk.
constexpr size_t kMaxPages = 10000;

// Page numbers start at 1 within a report. A rule other than the two named here lets the item
// print on whatever page it is asked about.
bool onPage(PageRule rule, int page) {
  switch (rule) {
    case PageRule::FirstOnly: return page == 1;
    case PageRule::FromSecond: return page >= 2;
    default: return true;
  }
}

// Negative, infinite and NaN sizes become 0, so one bad number in a layout does not spread through
// the sums that position everything after it.
double clampSize(double v) { return std::isfinite(v) && v > 0 ? v : 0; }

// The colour is packed as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0. Higher bits are
// ignored.
QColor rgb(uint32_t c) { return QColor::fromRgb((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// Text is measured on a 96 dpi image whatever the output, so a column count
// comes out the same on PDF, paper and screen. No hinting: advances then scale
// exactly to any resolution.
class Metrics {
 public:
  explicit Metrics(PreparedJob& job) : job_(job), device_(1, 1, QImage::Format_RGB32) {
    // 96 dots per inch is about 3780 dots per metre, the unit QImage takes.
    device_.setDotsPerMeterX(3780);
    device_.setDotsPerMeterY(3780);
  }

  // Returns the index of a font in the job, adding it on first use. job_.fonts and metrics_ grow
  // together, so one index serves both; the job must therefore start without fonts and get them
  // through here.
  int fontIndex(const Font& f) {
    // Heights are held between 1 and 2000 pixels, and one that is not finite becomes 9.
    const double px = std::max(1.0, std::isfinite(f.height) ? std::min(f.height, 2000.0) : 9.0);
    // The separator keeps a family name that ends in digits from running into the height that
    // follows it.
    const std::string key =
        f.family + '\x1f' + std::to_string(px) + (f.bold ? "b" : "") + (f.italic ? "i" : "") + (f.underline ? "u" : "");
    auto it = index_.find(key);
    if (it != index_.end()) return it->second;
    QFont q(installedFamily(f.family));
    // Pixels at 96 dpi to points at 72: a height of 12 becomes 9 points.
    q.setPointSizeF(px * 72.0 / 96.0);
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    q.setHintingPreference(QFont::PreferNoHinting);
    job_.fonts.push_back({q, px});
    metrics_.emplace_back(q, &device_);
    const int i = static_cast<int>(job_.fonts.size()) - 1;
    index_.emplace(key, i);
    return i;
  }
  // The reference points into a vector, so it holds until fontIndex next adds a font.
  const QFontMetricsF& metrics(int font) const { return metrics_[static_cast<size_t>(font)]; }
  double width(int font, const QString& s) const { return metrics(font).horizontalAdvance(s); }

 private:
  PreparedJob& job_;
  QImage device_;
  std::unordered_map<std::string, int> index_;
  std::vector<QFontMetricsF> metrics_;
};

// Carriage returns are dropped, so both line ending styles split alike. Empty text still gives one
// empty paragraph, which layoutText discards.
std::vector<QString> paragraphs(const std::string& text) {
  std::vector<QString> out;
  const QString all = QString::fromStdString(text).remove(QChar('\r'));
  for (const QString& p : all.split(QChar('\n'))) out.push_back(p);
  return out;
}

// Breaks a paragraph at blanks to the width; a word longer than the width is
// cut between characters.
std::vector<QString> wrapParagraph(const QString& p, double width, const Metrics& m, int font) {
  std::vector<QString> lines;
  if (m.width(font, p) <= width + kEpsilon) {
    lines.push_back(p);
    return lines;
  }
  // Lines are filled greedily: a word joins the current line while the two fit together, otherwise
  // the line is closed and the word starts the next one.
  QString line;
  const QStringList words = p.split(QChar(' '));
  for (qsizetype w = 0; w < words.size(); ++w) {
    QString word = words[w];
    const QString candidate = line.isEmpty() ? word : line + ' ' + word;
    if (m.width(font, candidate) <= width + kEpsilon) {
      line = candidate;
      continue;
    }
    if (!line.isEmpty()) lines.push_back(line);
    line.clear();
    while (!word.isEmpty() && m.width(font, word) > width + kEpsilon) {
      // At least one character is taken even when it is wider than the line, otherwise the loop
      // would not advance.
      qsizetype n = 1;
      while (n < word.size() && m.width(font, word.left(n + 1)) <= width + kEpsilon) ++n;
      lines.push_back(word.left(n));
      word = word.mid(n);
    }
    // What is left of a cut word opens the next line, where the following words can still join it.
    line = word;
  }
  lines.push_back(line);
  return lines;
}

// The records that Sum and Count boxes run over: indexes into the data set, covering a whole
// section or one group.
struct Scope {
  const DataSet* data = nullptr;
  std::vector<size_t> rows;
};

// The record being printed at one nesting level. Layout keeps these on a stack, with the innermost
// at the back.
struct Current {
  std::string name;
  const DataSet* data;
  size_t row;
};

// Lays out one report and appends its pages to the job. It works on its own copy of the report,
// because handlers may change bands while it runs; the data sets are held by reference and must
// stay alive and in place meanwhile.
class Layout {
 public:
  Layout(const Report& report, const DataSets& data, int index, PreparedJob& job, Metrics& metrics)
      : rpt_(report), data_(data), index_(index), job_(job), m_(metrics) {}

  // The body scope has to be filled before the first newPage, since page headers and titles
  // already print with it.
  void run() {
    firstPage_ = job_.pages.size();
    std::string bodyName;
    // The first Detail band decides which data set drives the body.
    for (const Band& b : rpt_.bands)
      if (b.kind == BandKind::Detail) {
        bodyName = b.dataSet;
        break;
      }
    const DataSet* body = bodyName.empty() ? nullptr : &dataSet(bodyName);
    bodyScope_.data = body;
    // Without a data set the body still runs once, with row 0 and no data, so a report made of
    // fixed text prints its Detail bands one time.
    const size_t count = body ? body->rows.size() : 1;
    for (size_t i = 0; i < count; ++i) bodyScope_.rows.push_back(i);
    bodyActive_ = true;
    newPage();
    runSection(rpt_.bands, bodyName, body, bodyScope_.rows);
    // Switched off before the summary, so a page opened by a summary band carries no column
    // headers.
    bodyActive_ = false;
    for (Band& b : rpt_.bands)
      if (b.kind == BandKind::Summary) printBand(b, body, count ? count - 1 : 0, &bodyScope_);
    finishPage();
    resolveMacros();
  }

 private:
  // ---- data ----
  const DataSet& dataSet(const std::string& name) const {
    auto it = data_.find(name);
    if (it == data_.end()) throw EReport("Conjunto de dados não encontrado: \"" + name + "\"");
    return it->second;
  }

  // A box that names no data set reads the innermost current record. One that does is looked up
  // from the innermost level outwards, which lets a sub-detail box show its master's record; if
  // the set is not being walked, its first record is used.
  const Variant& valueOf(const Box& b) const {
    // The result is a reference, so the "no record" case needs a value that outlives the call.
    static const Variant none;
    if (b.dataSet.empty()) {
      if (current_.empty() || !current_.back().data) return none;
      return current_.back().data->value(current_.back().row, b.column);
    }
    for (auto it = current_.rbegin(); it != current_.rend(); ++it)
      if (it->name == b.dataSet && it->data) return it->data->value(it->row, b.column);
    return dataSet(b.dataSet).value(0, b.column);
  }

  // The date format is tried before the number format and skips text values, so text that looks
  // like a number is not turned into a date. A date of 0 prints as blank.
  static std::string display(const Variant& v, const Box& b) {
    if (v.isEmpty()) return "";
    double d = 0;
    if (!b.dateFormat.empty() && v.kind() != Variant::Kind::Text && v.tryToDouble(d))
      return d == 0 ? "" : FormatDateTime(b.dateFormat, d);
    if (!b.format.empty() && v.tryToDouble(d)) return FormatFloat(b.format, d);
    return v.toString();
  }

  std::string aggregate(const Box& b) const {
    // Bands that set no scope of their own total over the whole body.
    const Scope* scope = scope_ ? scope_ : &bodyScope_;
    const DataSet* ds = scope->data;
    std::vector<size_t> all;
    const std::vector<size_t>* rows = &scope->rows;
    // A box naming a data set other than the scope's totals that entire set, not the records of
    // the band it stands in. Sets are compared by address.
    if (!b.dataSet.empty() && (!ds || &dataSet(b.dataSet) != ds)) {
      ds = &dataSet(b.dataSet);
      for (size_t i = 0; i < ds->rows.size(); ++i) all.push_back(i);
      rows = &all;
    }
    if (b.kind == BoxKind::Count) {
      const double n = ds ? static_cast<double>(rows->size()) : 0;
      return b.format.empty() ? std::to_string(static_cast<long long>(n)) : FormatFloat(b.format, n);
    }
    double sum = 0;
    if (ds)
      for (size_t r : *rows) {
        double d = 0;
        if (ds->value(r, b.column).tryToDouble(d)) sum += d;  // empty values count as 0
      }
    return FormatFloat(b.format.empty() ? "0.##" : b.format, sum);
  }

  // A field without a column falls back to its fixed text. Labels are returned unformatted, with
  // page macros still in them.
  std::string textOf(const Box& b) const {
    switch (b.kind) {
      case BoxKind::Label: return b.text;
      case BoxKind::Sum:
      case BoxKind::Count: return aggregate(b);
      default: return b.column.empty() ? b.text : display(valueOf(b), b);
    }
  }

  // ---- sections ----
  void runSection(std::vector<Band>& bands, const std::string& name, const DataSet* ds,
                  const std::vector<size_t>& rows) {
    // Runs one level of data: headers, then for each record the group bands, details and
    // sub-details, then footers. runSubDetail calls back into it for nested bands, so nesting
    // depth follows the report definition. The bands are passed by non-const reference because
    // their handlers may change them.
    Scope all{ds, rows};
    const size_t first = rows.empty() ? 0 : rows.front();
    for (Band& b : bands)
      if (b.kind == BandKind::Header) printBand(b, ds, first, &all);
    // Distinct group fields, ignoring case, in the order the bands first name them; the first one
    // is the outermost group.
    std::vector<std::string> levels;
    for (const Band& b : bands)
      if ((b.kind == BandKind::GroupHeader || b.kind == BandKind::GroupFooter) &&
          std::none_of(levels.begin(), levels.end(),
                       [&](const std::string& l) { return equalsIgnoreCase(l, b.groupField); }))
        levels.push_back(b.groupField);
    std::vector<std::string> keys(levels.size());
    std::vector<size_t> starts(levels.size(), 0);
    for (size_t i = 0; i < rows.size(); ++i) {
      const size_t r = rows[i];
      // The outermost level whose key differs from the previous record; levels.size() means none
      // did. Groups inside it restart too: with keys going from (A, 1) to (B, 1), changed is 0 and
      // the second level opens a new group although its own value is the same.
      size_t changed = levels.size();
      for (size_t l = 0; l < levels.size(); ++l) {
        const std::string key = ds ? ds->value(r, levels[l]).toString() : "";
        if (changed == levels.size() && (i == 0 || key != keys[l])) changed = l;
        keys[l] = key;
      }
      // The old groups are closed before the new record is pushed, so their footers still read the
      // last record of the group they end.
      if (i > 0) closeGroups(bands, levels, changed, starts, rows, i, name, ds);
      current_.push_back({name, ds, r});
      // Headers open from the outermost changed level inwards, and each level notes where its
      // group starts for the footer totals.
      for (size_t l = changed; l < levels.size(); ++l) {
        starts[l] = i;
        for (Band& b : bands)
          if (b.kind == BandKind::GroupHeader && equalsIgnoreCase(b.groupField, levels[l])) printBand(b, ds, r, &all);
      }
      for (Band& b : bands) {
        if (b.kind == BandKind::Detail) printBand(b, ds, r, &all);
        // Sub-details run in their place among the bands while the master record is still on the
        // stack, so Detail bands listed after them print below the nested rows.
        if (b.kind == BandKind::SubDetail && b.visible) runSubDetail(b, ds, r);
      }
      current_.pop_back();
    }
    // No later record will close the last groups, so they are closed here from the outermost level
    // on. Without records no group was opened.
    if (!rows.empty()) closeGroups(bands, levels, 0, starts, rows, rows.size(), name, ds);
    for (Band& b : bands)
      if (b.kind == BandKind::Footer) printBand(b, ds, rows.empty() ? 0 : rows.back(), &all);
  }

  // Prints the footers of the groups from `from` inwards, innermost first, for
  // the records before `end`.
  void closeGroups(std::vector<Band>& bands, const std::vector<std::string>& levels, size_t from,
                   const std::vector<size_t>& starts, const std::vector<size_t>& rows, size_t end,
                   const std::string& name, const DataSet* ds) {
    current_.push_back({name, ds, rows[end - 1]});
    // Counts down without going below zero: with two levels and from at 0 it visits 1, then 0.
    for (size_t l = levels.size(); l-- > from;) {
      // The group holds the positions from its start up to, but not including, end: a start of 3
      // and an end of 7 total the four records 3 to 6.
      Scope group{
          ds, std::vector<size_t>(rows.begin() + static_cast<long>(starts[l]), rows.begin() + static_cast<long>(end))};
      for (Band& b : bands)
        if (b.kind == BandKind::GroupFooter && equalsIgnoreCase(b.groupField, levels[l]))
          printBand(b, ds, rows[end - 1], &group);
    }
    current_.pop_back();
  }

  // Keys are compared as text, so the two fields may differ in type as long as they print alike.
  // With no master field the whole detail set is listed under each master record; with no data set
  // the nested bands print once.
  void runSubDetail(Band& sub, const DataSet* master, size_t masterRow) {
    const DataSet* ds = sub.dataSet.empty() ? nullptr : &dataSet(sub.dataSet);
    std::vector<size_t> rows;
    if (!ds) {
      rows.push_back(0);
    } else {
      const std::string key =
          sub.masterField.empty() || !master ? std::string() : master->value(masterRow, sub.masterField).toString();
      for (size_t i = 0; i < ds->rows.size(); ++i)
        if (sub.masterField.empty() || ds->value(i, sub.detailField).toString() == key) rows.push_back(i);
    }
    runSection(sub.bands, sub.dataSet, ds, rows);
  }

  // ---- bands ----
  void printBand(Band& band, const DataSet* ds, size_t row, const Scope* scope) {
    if (!band.visible || !onPage(band.pages, pageNo_)) return;
    const Scope* saved = scope_;
    // Set for the totals in this band and restored on the way out. A newPage in the middle prints
    // header bands through this same function, and they put the scope back before returning here.
    scope_ = scope;
    // The record is pushed unless it is already on top, as it is for bands printed from within the
    // record loop.
    const bool pushed = ds && (current_.empty() || current_.back().data != ds || current_.back().row != row);
    if (pushed) current_.push_back({std::string(), ds, row});
    if (pushed) current_.back().name = nameOf(ds);
    // The handler sees the page the band goes to; false when it skips the band.
    auto before = [&] {
      // A handler can stop the band in two ways: by clearing print in the event or by hiding the
      // band. Its measure function lays a box out into a throwaway list, giving the height without
      // drawing.
      if (!band.beforePrint) return true;
      BandEvent ev{band, rpt_, pageNo_, static_cast<int>(row), ds, true, {}};
      ev.measure = [this](const Box& b) {
        std::vector<DrawItem> scratch;
        return layoutBox(b, 0, 0, scratch);
      };
      band.beforePrint(ev);
      return ev.print && band.visible;
    };
    std::vector<DrawItem> items;
    bool print = before();
    double h = print ? layoutBand(band, items) : 0;
    // No break while page headers or footers are printing, nor on a page that has no body content
    // yet, as another page would offer no more room. With y_ at 1000, a band of 50 and a bottom of
    // 1040, the band moves on.
    if (print && !inSetup_ && !fresh_ && y_ + h > bottom_ + kEpsilon) {
      // Prepared again for the page it goes to: its handler may change it there, and
      // side panels may move its left edge and width.
      newPage();
      items.clear();
      print = before();
      h = print ? layoutBand(band, items) : 0;
    }
    if (!print) {
      if (pushed) current_.pop_back();
      scope_ = saved;
      return;
    }
    // The items already hold their final texts, so the record and scope are released before place,
    // which may open further pages.
    if (pushed) current_.pop_back();
    scope_ = saved;
    place(items, h);
  }

  // The set is found by address, and an empty name comes back when it is not among the report's
  // sets.
  std::string nameOf(const DataSet* ds) const {
    for (const auto& [name, set] : data_)
      if (&set == ds) return name;
    return std::string();
  }

  // Lays the band out with its top at 0 but its horizontal positions already final for the page,
  // which is why printBand repeats this after a page break. Returns the height the band takes.
  double layoutBand(const Band& band, std::vector<DrawItem>& items) {
    double content = 0;  // bottom of everything
    double grown = 0;    // bottom of what grows
    if (band.stack) {
      for (const Box& b : band.boxes)
        if (b.visible) content += layoutBox(b, left_, content, items, true);
      grown = content;
    } else {
      for (const Box& b : band.boxes) {
        if (!b.visible) continue;
        const double h = layoutBox(b, left_, 0, items);
        content = std::max(content, clampSize(b.top) + h);
        if (b.grow || b.stack) grown = std::max(grown, clampSize(b.top) + h);
      }
    }
    // Growing boxes stretch a band of fixed height, others do not. With a height of 20, a plain
    // label reaching 25 leaves it at 20 and is cut there, while a growing memo reaching 60 makes
    // it 60.
    const double h = band.autoHeight ? content : std::max(clampSize(band.height), grown);
    if (content > h + kEpsilon) {
      // Wide enough to cut at the bottom edge without cutting at the sides.
      const QRectF bandRect(-1e6, 0, 2e6, h);
      for (DrawItem& it : items) it.clip = it.clip.isNull() ? bandRect : it.clip.intersected(bandRect);
    }
    if (band.background) {
      DrawItem bg;
      bg.kind = DrawItem::Kind::Rect;
      bg.rect = QRectF(left_, 0, width_, h);
      bg.color = rgb(*band.background);
      // Put first, so the background comes ahead of the boxes it lies behind.
      items.insert(items.begin(), bg);
    }
    return h;
  }

  // Lays a box out with its corner at (ox + left, oy + top), or at (ox + left, oy)
  // when stacked; returns the height it takes.
  double layoutBox(const Box& b, double ox, double oy, std::vector<DrawItem>& out, bool stacked = false) {
    const QRectF r(ox + clampSize(b.left), oy + (stacked ? 0 : clampSize(b.top)), clampSize(b.width),
                   clampSize(b.height));
    // The background needs the final height, known after the box is laid out, so this remembers
    // where to slip it in: behind this box's items but after those of earlier boxes.
    const size_t bgAt = out.size();
    double h = r.height();
    switch (b.kind) {
      case BoxKind::Label:
      case BoxKind::Field:
      case BoxKind::Memo:
      case BoxKind::Sum:
      case BoxKind::Count: h = layoutText(b, r, out); break;
      case BoxKind::Line: {
        // The end point uses the sizes as given, so a negative height makes the line slope
        // upwards, while the space it takes is never below 0.
        DrawItem it =
            lineItem(b, QLineF(r.left(), r.top(), ox + b.left + b.width, oy + (stacked ? 0 : b.top) + b.height));
        out.push_back(it);
        h = std::max(0.0, b.height);
        break;
      }
      case BoxKind::Frame: layoutFrame(b, r, out); break;
      case BoxKind::Strip: {
        DrawItem it;
        it.kind = DrawItem::Kind::Rect;
        it.rect = r;
        it.color = rgb(b.background.value_or(b.color));
        out.push_back(it);
        break;
      }
      case BoxKind::Image: layoutImage(b, r, out); break;
      case BoxKind::QrCode: layoutQr(b, r, out); break;
      case BoxKind::Code128: layoutCode128(b, r, out); break;
      case BoxKind::Panel: h = layoutPanel(b, r, out); break;
    }
    if (b.background && b.kind != BoxKind::Strip) {
      DrawItem bg;
      bg.kind = DrawItem::Kind::Rect;
      bg.rect = QRectF(r.left(), r.top(), r.width(), h);
      bg.color = rgb(*b.background);
      out.insert(out.begin() + static_cast<long>(bgAt), bg);
    }
    return h;
  }

  // A growing panel takes exactly the height of its children, even if that is less than its own.
  // With a height of 40 and children reaching 55, a stacked panel that does not grow takes 55 and
  // an unstacked one stays at 40.
  double layoutPanel(const Box& b, const QRectF& r, std::vector<DrawItem>& out) {
    double bottom = 0;
    if (b.stack) {
      for (const Box& c : b.children)
        if (c.visible) bottom += layoutBox(c, r.left(), r.top() + bottom, out, true);
      return b.grow ? bottom : std::max(r.height(), bottom);
    }
    for (const Box& c : b.children)
      if (c.visible) bottom = std::max(bottom, clampSize(c.top) + layoutBox(c, r.left(), r.top(), out));
    return b.grow ? bottom : r.height();
  }

  DrawItem lineItem(const Box& b, const QLineF& l) const {
    DrawItem it;
    it.kind = DrawItem::Kind::Line;
    it.line = l;
    // Normalized so that top is above bottom even for a line drawn upwards; append relies on this
    // to test it against a slice.
    it.rect = QRectF(l.p1(), l.p2()).normalized();
    it.color = rgb(b.color);
    it.pen = std::max(0.0, b.pen);
    it.dotted = b.dotted;
    return it;
  }

  void layoutFrame(const Box& b, const QRectF& r, std::vector<DrawItem>& out) const {
    // Each letter l, t, r or b, in either case, draws one side; the order of the letters does not
    // matter.
    const std::string sides = asciiLower(b.sides);
    if (sides.find('l') != std::string::npos) out.push_back(lineItem(b, QLineF(r.topLeft(), r.bottomLeft())));
    if (sides.find('t') != std::string::npos) out.push_back(lineItem(b, QLineF(r.topLeft(), r.topRight())));
    if (sides.find('r') != std::string::npos) out.push_back(lineItem(b, QLineF(r.topRight(), r.bottomRight())));
    if (sides.find('b') != std::string::npos) out.push_back(lineItem(b, QLineF(r.bottomLeft(), r.bottomRight())));
  }

  std::shared_ptr<const QImage> image(const Box& b) {
    // The prefix keeps a file name and raw picture bytes from sharing a key. The file wins when a
    // box has both.
    const std::string key = b.imageFile.empty() ? "bytes:" + b.imageBytes : "file:" + b.imageFile;
    auto it = images_.find(key);
    if (it != images_.end()) return it->second;
    auto img = std::make_shared<QImage>();
    if (!b.imageFile.empty())
      img->load(QString::fromStdString(b.imageFile));
    else if (!b.imageBytes.empty())
      img->loadFromData(reinterpret_cast<const uchar*>(b.imageBytes.data()), static_cast<int>(b.imageBytes.size()));
    // A picture that cannot be loaded is remembered as null, so it is not tried again on later
    // records, and layoutImage leaves its box blank.
    std::shared_ptr<const QImage> shared = img->isNull() ? nullptr : std::move(img);
    images_.emplace(key, shared);
    return shared;
  }

  // Where content of the given size goes inside the box, by its alignment.
  static QPointF placed(const Box& b, const QRectF& r, double w, double h) {
    double x = r.left(), y = r.top();
    // Justify has no meaning for a block of fixed size and is treated as centred.
    if (b.align == Align::Center || b.align == Align::Justify) x += (r.width() - w) / 2;
    if (b.align == Align::Right) x += r.width() - w;
    if (b.valign == VAlign::Center) y += (r.height() - h) / 2;
    if (b.valign == VAlign::Bottom) y += r.height() - h;
    return {x, y};
  }

  void layoutImage(const Box& b, const QRectF& r, std::vector<DrawItem>& out) {
    auto img = image(b);
    if (!img || r.isEmpty()) return;
    DrawItem it;
    it.kind = DrawItem::Kind::Image;
    it.image = img;
    if (b.stretch) {
      it.rect = r;
    } else {
      // The smaller ratio keeps the proportions: a 200 by 100 picture in a 100 by 100 box is
      // scaled by 0.5 to 100 by 50, with 25 pixels free above and below.
      const double s = std::min(r.width() / img->width(), r.height() / img->height());
      const double w = img->width() * s, h = img->height() * s;
      // Pictures are centred in their box, as the layouts' images are.
      it.rect = QRectF(r.left() + (r.width() - w) / 2, r.top() + (r.height() - h) / 2, w, h);
    }
    out.push_back(it);
  }

  void layoutQr(const Box& b, const QRectF& r, std::vector<DrawItem>& out) {
    const std::string text = textOf(b);
    if (text.empty() || r.isEmpty()) return;
    const QrMatrix m = encodeQr(text, b.qrLevel, b.quietZone);
    const double s = std::min(r.width(), r.height()) / m.size;
    // Bars are counted from the item's own corner. append can then move the item by its rect
    // alone, leaving this shared list untouched.
    auto bars = std::make_shared<std::vector<QRectF>>();
    for (int y = 0; y < m.size; ++y)
      for (int x = 0; x < m.size;) {
        if (!m.at(x, y)) {
          ++x;
          continue;
        }
        // Neighbouring dark modules in a row are merged into one bar, which means fewer shapes and
        // no seams between them.
        int run = x;
        while (run < m.size && m.at(run, y)) ++run;
        bars->emplace_back(x * s, y * s, (run - x) * s, s);
        x = run;
      }
    DrawItem it;
    it.kind = DrawItem::Kind::Bars;
    it.rect = QRectF(placed(b, r, m.size * s, m.size * s), QSizeF(m.size * s, m.size * s));
    it.bars = std::move(bars);
    out.push_back(it);
  }

  void layoutCode128(const Box& b, const QRectF& r, std::vector<DrawItem>& out) {
    const std::string text = textOf(b);
    if (text.empty() || r.isEmpty()) return;
    const std::vector<int> widths = encodeCode128C(text);
    // The quiet zone is counted on both sides, and the code is stretched to the box width. With a
    // zone of 10 and widths adding up to 68 there are 88 modules; in a box of 176 pixels each is 2
    // wide and the first bar starts at 20.
    int modules = 2 * std::max(0, b.quietZone);
    for (int w : widths) modules += w;
    const double s = r.width() / modules;
    auto bars = std::make_shared<std::vector<QRectF>>();
    double x = std::max(0, b.quietZone) * s;
    for (size_t i = 0; i < widths.size(); ++i) {
      // Widths alternate between bar and gap, beginning with a bar, so the even positions are
      // drawn.
      if (i % 2 == 0) bars->emplace_back(x, 0, widths[i] * s, r.height());
      x += widths[i] * s;
    }
    DrawItem it;
    it.kind = DrawItem::Kind::Bars;
    it.rect = r;
    it.bars = std::move(bars);
    out.push_back(it);
  }

  // Text boxes: fitted, wrapped, aligned; returns the height taken.
  double layoutText(const Box& b, const QRectF& r, std::vector<DrawItem>& out) {
    const std::string text = textOf(b);
    // For text turned by 90 the box's height becomes the line length and its width the room for
    // lines; along and across carry that swap through the rest of the method.
    const bool rotated = b.rotation == 90;
    const double along = rotated ? r.height() : r.width();  // the text's own axis
    const double across = rotated ? r.width() : r.height();
    Font font = b.font;
    std::vector<QString> paras = paragraphs(text);
    int f = m_.fontIndex(font);
    if (b.fitFloor > 0) {
      // A point at a time, never below the floor; what still does not fit is cut at the edge.
      auto widest = [&] {
        double w = 0;
        for (const QString& p : paras) w = std::max(w, m_.width(f, p));
        return w;
      };
      // Heights are in pixels and the steps in points: 16 pixels are 12 points, and one step down
      // gives 11 points, or about 14.67 pixels. If the text fits at once, the original height is
      // kept unrounded.
      double points = std::round(font.height * 0.75);
      while (points > std::max(1.0, b.fitFloor) && widest() > along + kEpsilon) {
        points -= 1;
        font.height = points / 0.75;
        f = m_.fontIndex(font);
      }
    }
    std::vector<std::pair<QString, bool>> lines;  // text, last line of its paragraph
    // Boxes that do not wrap still start a new line at each line break in the text.
    const bool wraps = b.kind == BoxKind::Memo && b.wrap;
    for (const QString& p : paras) {
      if (!wraps) {
        lines.emplace_back(p, true);
        continue;
      }
      std::vector<QString> wrapped = wrapParagraph(p, along, m_, f);
      for (size_t i = 0; i < wrapped.size(); ++i) lines.emplace_back(wrapped[i], i + 1 == wrapped.size());
    }
    // Empty text has no lines at all, so a growing memo without content takes no height.
    if (text.empty()) lines.clear();
    // Taken after the last fontIndex call, since adding a font could move the metrics this refers
    // to.
    const QFontMetricsF& fm = m_.metrics(f);
    const double lh = fm.height();
    const bool grows = b.kind == BoxKind::Memo && b.grow && !rotated;
    // A growing memo is as tall as its lines, even when that is less than its set height: three
    // lines of 16 take 48.
    const double height = grows ? lh * static_cast<double>(lines.size()) : r.height();
    // In a box 50 high with lines of 16, three lines are kept and a fourth is dropped.
    if (b.kind == BoxKind::Memo && !grows && !rotated) {
      // A fixed memo shows whole lines only.
      const auto fit = static_cast<size_t>(std::max(0.0, std::floor((across + kEpsilon) / std::max(lh, 1.0))));
      if (lines.size() > fit) lines.resize(fit);
    }
    const double block = lh * static_cast<double>(lines.size());
    double y0 = 0;
    // When the lines are taller than the box this turns negative, so the text sticks out evenly at
    // both ends and is clipped below.
    if (!grows && b.valign == VAlign::Center) y0 = (across - block) / 2;
    if (!grows && b.valign == VAlign::Bottom) y0 = across - block;
    const QRectF boxRect(r.left(), r.top(), r.width(), rotated ? r.height() : height);
    const QPointF pivot = rotated ? r.bottomLeft() : r.topLeft();
    for (size_t i = 0; i < lines.size(); ++i) {
      const QString& s = lines[i].first;
      const double top = y0 + lh * static_cast<double>(i);
      const double w = m_.width(f, s);
      const bool justify = b.align == Align::Justify && !lines[i].second && s.contains(QChar(' '));
      DrawItem it;
      it.kind = DrawItem::Kind::Text;
      it.font = f;
      it.color = rgb(b.color);
      it.pivot = pivot;
      it.rotation = rotated ? 90 : 0;
      it.align = b.align;
      // A turned line's own rectangle would not match the page axes, so the whole box stands in
      // for it; append and snapCut treat such items apart.
      it.rect = rotated ? boxRect : QRectF(r.left(), r.top() + top, r.width(), lh);
      // Macros are recognised in labels alone, so data that happens to contain "{page}" prints as
      // it is.
      it.macros = b.kind == BoxKind::Label && (s.contains("{page}") || s.contains("{pages}"));
      const bool overflows = w > along + kEpsilon || top < -kEpsilon || top + lh > across + kEpsilon;
      // Text with macros is clipped as a precaution, because its final width is not known until
      // resolveMacros.
      if (overflows || it.macros) it.clip = boxRect;
      if (justify) {
        // Blanks widen so the line reaches both edges.
        const QStringList words = s.split(QChar(' '), Qt::SkipEmptyParts);
        double wordsWidth = 0;
        for (const QString& word : words) wordsWidth += m_.width(f, word);
        // With three words adding up to 150 in a line of 200, each of the two gaps gets 25. The
        // last line of a paragraph is left unjustified.
        const double gap = words.size() > 1 ? (along - wordsWidth) / static_cast<double>(words.size() - 1) : 0;
        double x = 0;
        for (const QString& word : words) {
          DrawItem wi = it;
          wi.text = word;
          wi.origin = QPointF(x, top + fm.ascent());
          out.push_back(wi);
          x += m_.width(f, word) + gap;
        }
        continue;
      }
      double x = 0;
      if (b.align == Align::Center) x = (along - w) / 2;
      if (b.align == Align::Right) x = along - w;
      it.text = s;
      // The origin is the baseline, relative to the pivot, in the text's own direction.
      it.origin = QPointF(x, top + fm.ascent());
      out.push_back(it);
    }
    return height;
  }

  // ---- pages ----
  void newPage() {
    // The old page is finished before another is added: page_ points into job_.pages, and growing
    // that vector may move its elements.
    if (page_) finishPage();
    // The limit counts the pages of the whole job, including those of earlier reports.
    if (job_.pages.size() >= kMaxPages)
      throw EReport("O relatório passou de " + std::to_string(kMaxPages) + " páginas");
    ++pageNo_;
    job_.pages.emplace_back();
    page_ = &job_.pages.back();
    const PageSetup& ps = rpt_.page;
    page_->number = pageNo_;
    page_->report = index_;
    page_->widthMm = std::max(1.0, ps.widthMm);
    page_->heightMm = ps.heightMm;
    page_->widthPx = page_->widthMm * kPxPerMm;
    // The length of a roll is unknown until its content is placed; finishPage fills it in.
    page_->heightPx = ps.isRoll() ? 0 : ps.heightMm * kPxPerMm;
    if (rpt_.beforePage) {
      PageEvent ev{rpt_, pageNo_};
      rpt_.beforePage(ev);
    }
    // Margins and side panels are read after the handler above, so changes it makes to them apply
    // from this page on.
    const double marginLeft = clampSize(ps.marginLeft) * kPxPerMm;
    left_ = marginLeft;
    double rightReserve = 0;
    // Panels take the widest reach on their side rather than the sum, so those sharing a strip do
    // not narrow the body twice. With a left margin of 37.8 and a panel 60 wide at 0, the body
    // starts at 97.8.
    for (const Box& p : rpt_.sidePanels) {
      if (!p.visible || !onPage(p.pages, pageNo_)) continue;
      if (p.align == Align::Right)
        rightReserve = std::max(rightReserve, clampSize(p.left) + clampSize(p.width));
      else
        left_ = std::max(left_, marginLeft + clampSize(p.left) + clampSize(p.width));
    }
    width_ = std::max(0.0, page_->widthPx - left_ - clampSize(ps.marginRight) * kPxPerMm - rightReserve);
    top_ = y_ = clampSize(ps.marginTop) * kPxPerMm;
    bottom_ = std::numeric_limits<double>::infinity();
    inSetup_ = true;
    for (Band& b : rpt_.bands)
      if (b.kind == BandKind::PageHeader) printBand(b, bodyScope_.data, 0, &bodyScope_);
    // Set after the page headers and before the titles; room for the footers is taken off here, so
    // the body cannot run into them. On a roll the bottom stays infinite and bands do not break.
    if (!ps.isRoll()) bottom_ = page_->heightPx - clampSize(ps.marginBottom) * kPxPerMm - footerHeight();
    if (pageNo_ == 1)
      for (Band& b : rpt_.bands)
        if (b.kind == BandKind::Title) printBand(b, bodyScope_.data, 0, &bodyScope_);
    if (bodyActive_)
      for (Band& b : rpt_.bands)
        if (b.kind == BandKind::ColumnHeader) printBand(b, bodyScope_.data, 0, &bodyScope_);
    inSetup_ = false;
    // Set after the headers have printed, so that they do not count as body content.
    fresh_ = true;
  }

  // Measures the footers as they stand now, without their beforePrint handlers, which run when
  // finishPage prints them.
  double footerHeight() {
    double h = 0;
    for (const Band& b : rpt_.bands)
      if (b.kind == BandKind::PageFooter && b.visible && onPage(b.pages, pageNo_)) {
        std::vector<DrawItem> scratch;
        h += layoutBand(b, scratch);
      }
    return h;
  }

  void finishPage() {
    const PageSetup& ps = rpt_.page;
    // Footers print in setup mode, otherwise one reaching past bottom_ would open a new page from
    // inside the closing of this one.
    inSetup_ = true;
    // On sheets the footers start at the fixed bottom; on a roll they follow the content directly.
    if (!ps.isRoll()) y_ = bottom_;
    for (Band& b : rpt_.bands)
      if (b.kind == BandKind::PageFooter) printBand(b, bodyScope_.data, 0, &bodyScope_);
    inSetup_ = false;
    if (ps.isRoll()) {
      // Page sizes reach the PDF in whole points: round up so the content's last line stays on the paper.
      const double points = std::ceil((y_ + clampSize(ps.marginBottom) * kPxPerMm) * 0.75 - kEpsilon);
      // For example, 1001 pixels are 750.75 points, rounded up to 751, which makes the page about
      // 1001.33 pixels long.
      page_->heightPx = points / 0.75;
      page_->heightMm = page_->heightPx / kPxPerMm;
    }
    // The watermark and side panels are collected apart and put ahead of the page's other items,
    // so they lie beneath them. They bypass place and do not move y_.
    std::vector<DrawItem> under;
    const double marginLeft = clampSize(ps.marginLeft) * kPxPerMm;
    if (rpt_.watermark && rpt_.watermark->visible && onPage(rpt_.watermark->pages, pageNo_))
      layoutBox(*rpt_.watermark, left_, top_, under);
    for (const Box& p : rpt_.sidePanels) {
      if (!p.visible || !onPage(p.pages, pageNo_)) continue;
      if (p.align != Align::Right) {
        layoutBox(p, marginLeft, top_, under);
        continue;
      }
      // On a right-hand panel, left is the distance from the right margin. On a page 793.7 wide
      // with a margin of 37.8, a distance of 5 and a width of 100 put it at 650.9.
      Box atRight = p;
      atRight.left = 0;
      const double marginRight = clampSize(ps.marginRight) * kPxPerMm;
      layoutBox(atRight, page_->widthPx - marginRight - clampSize(p.left) - clampSize(p.width), top_, under);
    }
    page_->items.insert(page_->items.begin(), under.begin(), under.end());
    page_ = nullptr;
  }

  // Copies the part of a band between from and to onto the page, with from landing at the height
  // at. Without slice the items are moved but neither filtered nor clipped.
  void append(const std::vector<DrawItem>& items, double from, double to, double at, bool slice) {
    const QRectF sliceRect(-1e6, at, 2e6, to - from);
    // A horizontal line has a rectangle of no height, so half the pen is added on both sides to
    // give it an extent to test.
    for (const DrawItem& src : items) {
      const QRectF ext =
          src.kind == DrawItem::Kind::Line ? src.rect.adjusted(0, -src.pen / 2, 0, src.pen / 2) : src.rect;
      if (slice) {
        // Upright text belongs to the one slice its top falls in, so it is not printed twice.
        // Other items appear on every slice they cross, clipped to it.
        if (src.kind == DrawItem::Kind::Text && src.rotation == 0) {
          if (ext.top() < from - kEpsilon || ext.top() >= to) continue;
        } else if (ext.bottom() <= from || ext.top() >= to) {
          continue;
        }
      }
      DrawItem it = src;
      const double dy = at - from;
      it.rect.translate(0, dy);
      it.line.translate(0, dy);
      // The text origin is relative to the pivot and moves along with it.
      it.pivot += QPointF(0, dy);
      if (!it.clip.isNull()) it.clip.translate(0, dy);
      if (slice) it.clip = it.clip.isNull() ? sliceRect : it.clip.intersected(sliceRect);
      page_->items.push_back(std::move(it));
    }
  }

  // Moves a page cut up to the top of a text line it would run through, so no
  // line is printed half on each page.
  static double snapCut(const std::vector<DrawItem>& items, double from, double cut) {
    double snapped = cut;
    // Repeated until nothing moves, because a higher cut may run through a line beside the first.
    // A cut at 100 through a line from 90 to 106 moves to 90; if another runs from 80 to 95, it
    // moves on to 80.
    for (bool moved = true; moved;) {
      moved = false;
      for (const DrawItem& it : items)
        if (it.kind == DrawItem::Kind::Text && it.rotation == 0 && it.rect.top() < snapped - kEpsilon &&
            it.rect.bottom() > snapped + kEpsilon && it.rect.top() > from + kEpsilon) {
          snapped = it.rect.top();
          moved = true;
        }
    }
    // A cut that would leave the slice empty is refused, so each slice makes progress.
    return snapped > from + kEpsilon ? snapped : cut;
  }

  // Puts a laid out band at y_ and moves y_ below it. During setup it does so unconditionally,
  // since headers and footers are not split over pages.
  void place(const std::vector<DrawItem>& items, double h) {
    if (inSetup_) {
      append(items, 0, h, y_, false);
      y_ += h;
      return;
    }
    if (y_ + h > bottom_ + kEpsilon && !fresh_) newPage();
    if (y_ + h <= bottom_ + kEpsilon) {
      append(items, 0, h, y_, false);
      y_ += h;
      fresh_ = false;
      return;
    }
    // Taller than a whole page: the band continues on the pages that follow.
    for (double offset = 0;;) {
      // With 1000 pixels free per page and no text in the way of the cuts, a band of 2500 is
      // printed as 0 to 1000, 1000 to 2000 and the last 500.
      const double avail = bottom_ - y_;
      if (avail < 1 || offset + avail >= h - kEpsilon) {
        // Nothing fits even on a fresh page (headers and footers take it all): the rest
        // goes here and is cut at the paper's edge, rather than breaking pages forever.
        append(items, offset, h, y_, true);
        y_ += h - offset;
        fresh_ = false;
        return;
      }
      const double cut = snapCut(items, offset, offset + avail);
      append(items, offset, cut, y_, true);
      y_ += cut - offset;
      offset = cut;
      fresh_ = false;
      // Resets y_ to below the new page's headers, where the next slice goes.
      newPage();
    }
  }

  void resolveMacros() {
    // The count covers this report alone, and the loop starts at its first page, so several
    // reports in one job are numbered separately.
    const int count = pageNo_;
    for (size_t p = firstPage_; p < job_.pages.size(); ++p)
      for (DrawItem& it : job_.pages[p].items) {
        if (!it.macros) continue;
        it.text.replace("{pages}", QString::number(count));
        it.text.replace("{page}", QString::number(job_.pages[p].number));
        if (it.rotation != 0) continue;
        // The number is usually narrower than its macro, so centred and right-aligned text is
        // positioned again with its real width.
        const double w = m_.width(it.font, it.text);
        if (it.align == Align::Center) it.origin.setX((it.rect.width() - w) / 2);
        if (it.align == Align::Right) it.origin.setX(it.rect.width() - w);
      }
  }

  Report rpt_;  // handlers change this copy, for the rest of the run
  const DataSets& data_;
  int index_;
  PreparedJob& job_;
  Metrics& m_;
  size_t firstPage_ = 0;
  Scope bodyScope_;
  const Scope* scope_ = nullptr;
  // Innermost record last. Whatever pushes an entry pops it again before returning.
  std::vector<Current> current_;
  // Kept for one report run, so a logo repeated on many pages is loaded once and shared by its
  // items.
  std::map<std::string, std::shared_ptr<const QImage>> images_;
  // Set between newPage and finishPage, null otherwise.
  PreparedPage* page_ = nullptr;
  int pageNo_ = 0;
  // In page pixels: the body's left edge and width, the top margin, the next free height, and the
  // limit the body may reach.
  double left_ = 0, width_ = 0, top_ = 0, y_ = 0, bottom_ = 0;
  bool inSetup_ = false, fresh_ = true, bodyActive_ = false;
};

}  // namespace

// Three common families are replaced by the Liberation fonts, matched without regard to case. A
// family that is not installed raises an error, because a silent substitute would change the text
// widths the layout depends on.
QString installedFamily(const std::string& family) {
  static const std::map<std::string, std::string> kStandIns = {
      {"arial", "Liberation Sans"}, {"courier new", "Liberation Mono"}, {"times new roman", "Liberation Serif"}};
  auto it = kStandIns.find(asciiLower(family));
  const std::string name = it == kStandIns.end() ? family : it->second;
  // Both outcomes are remembered, so a font installed while the program runs is not noticed until
  // it restarts.
  static std::map<std::string, bool> known;
  auto k = known.find(name);
  if (k == known.end())
    k = known.emplace(name, QFontDatabase::families().contains(QString::fromStdString(name), Qt::CaseInsensitive))
            .first;
  if (!k->second)
    throw EReport("Fonte não instalada: \"" + family + "\"" + (name != family ? " (" + name + ")" : std::string()));
  return QString::fromStdString(name);
}

namespace {

// Layouts measure hundreds of texts per page in a handful of fonts: the fonts
// and their metrics are made once. Kept for the program's life, so nothing of
// Qt's is destroyed after the application object.
Metrics& sharedMetrics() {
  // This job serves as a font list for Metrics to fill; no pages are added to it.
  static PreparedJob* fonts = new PreparedJob;
  static Metrics* metrics = new Metrics(*fonts);
  return *metrics;
}

}  // namespace

double textWidth(const Font& font, const std::string& text) {
  Metrics& metrics = sharedMetrics();
  return metrics.width(metrics.fontIndex(font), QString::fromStdString(text));
}

double lineHeight(const Font& font) {
  Metrics& metrics = sharedMetrics();
  return metrics.metrics(metrics.fontIndex(font)).height();
}

std::string cutToWidth(const Font& font, const std::string& text, double width) {
  if (text.empty() || textWidth(font, text) <= width + kEpsilon) return text;
  // Decoded first so that the cut falls between characters and not inside the bytes of one.
  const std::u32string s = utf8Decode(text);
  size_t lo = 0, hi = s.size();
  while (lo < hi) {
    // Rounds up so that lo can advance: between 3 and 4 it tries 4, where rounding down would try
    // 3 forever. If not even one character fits, the result is empty.
    const size_t mid = (lo + hi + 1) / 2;
    if (textWidth(font, utf8Encode(s.substr(0, mid))) <= width + kEpsilon)
      lo = mid;
    else
      hi = mid - 1;
  }
  return utf8Encode(s.substr(0, lo));
}

// Finds the font height at which the given number of W's fills the width, by halving the range
// from 0.5 to 200; twelve steps bring it under 0.05. The lower end is returned, so the result errs
// on the side that fits.
double heightForColumns(const std::string& family, int columns, double width) {
  static std::map<std::tuple<std::string, int, long>, double> known;
  // The width is keyed in hundredths of a pixel, so requests that round to the same hundredth
  // share a result.
  const auto key = std::make_tuple(family, columns, std::lround(width * 100));
  if (auto it = known.find(key); it != known.end()) return it->second;
  Font f;
  f.family = family;
  const std::string sample(static_cast<size_t>(std::max(1, columns)), 'W');
  // Widths grow with the height: halve the range until it is a twentieth of a pixel.
  double lo = 0.5, hi = 200;
  while (hi - lo > 0.05) {
    f.height = (lo + hi) / 2;
    if (textWidth(f, sample) <= width + kEpsilon)
      lo = f.height;
    else
      hi = f.height;
  }
  known.emplace(key, lo);
  return lo;
}

PreparedJob prepareJob(const std::vector<ReportRun>& runs) {
  PreparedJob job;
  // One Metrics for the whole job keeps font indexes consistent across its reports, since their
  // pages share job.fonts.
  Metrics metrics(job);
  for (size_t i = 0; i < runs.size(); ++i) {
    Layout layout(*runs[i].report, *runs[i].data, static_cast<int>(i), job, metrics);
    layout.run();
  }
  return job;
}

// The run refers to the caller's report and data, which need to live until this call returns.
PreparedJob prepareReport(const Report& report, const DataSets& data) { return prepareJob({ReportRun(report, data)}); }

}  // namespace talvora::report
