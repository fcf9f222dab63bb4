/*
 * Finds boxes, bands and data set values by name, and builds page setups. Box and band searches
 * return pointers into the report's own vectors, so adding or removing elements there can leave
 * them dangling. An absent box or band gives null, an absent value a shared empty one.
 */
#include "platform/report/report_model.h"

#include "platform/text.h"

namespace talvora::report {

namespace {

// Handed out by reference, so it has to outlive the calls that return it.
const Variant kNoValue;

// Depth first: a box's children are searched before its next sibling, and the first match wins
// among duplicate names.
Box* findBox(std::vector<Box>& boxes, std::string_view name) {
  for (Box& b : boxes) {
    if (b.name == name) return &b;
    if (Box* inner = findBox(b.children, name)) return inner;
  }
  return nullptr;
}

Band* findBand(std::vector<Band>& bands, std::string_view name) {
  for (Band& b : bands) {
    if (b.name == name) return &b;
    if (Band* inner = findBand(b.bands, name)) return inner;
  }
  return nullptr;
}

}  // namespace

int DataSet::columnIndex(std::string_view name) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (equalsIgnoreCase(columns[i], name)) return static_cast<int>(i);
  return -1;
}

const Variant& DataSet::value(size_t row, std::string_view column) const {
  const int c = columnIndex(column);
  // Rows may be shorter than the column list. A negative record from BandEvent::value becomes a
  // huge row index and also ends here.
  if (c < 0 || row >= rows.size() || static_cast<size_t>(c) >= rows[row].size()) return kNoValue;
  return rows[row][static_cast<size_t>(c)];
}

Box* BandEvent::box(std::string_view name) { return findBox(band.boxes, name); }

const Variant& BandEvent::value(std::string_view column) const {
  return data ? data->value(static_cast<size_t>(record), column) : kNoValue;
}

double BandEvent::measuredHeight(const Box& b) const { return measure ? measure(b) : b.height; }

Band* Report::band(std::string_view name) { return findBand(bands, name); }

PageSetup PageSetup::a4(bool landscape) {
  PageSetup p;
  if (landscape) std::swap(p.widthMm, p.heightMm);
  return p;
}

PageSetup PageSetup::custom(double widthMm, double heightMm) {
  PageSetup p;
  p.widthMm = widthMm;
  p.heightMm = heightMm;
  return p;
}

PageSetup PageSetup::roll(double widthPx) {
  PageSetup p;
  // 96 pixels per inch: 302 pixels make 80 mm, 275 make 73.
  p.widthMm = static_cast<double>(static_cast<long long>(widthPx / (96.0 / 25.4) + 0.5));
  // Zero height is what makes isRoll() true.
  p.heightMm = 0;
  p.marginLeft = p.marginTop = p.marginRight = p.marginBottom = 0;
  return p;
}

}  // namespace talvora::report
