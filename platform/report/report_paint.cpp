/*
 * Draws the pages of a prepared job, either onto a paged device such as a PDF writer or printer,
 * or into an image. Both ways in scale the painter so that one unit is 1/96 inch, then hand the
 * page to paintPage, which works in those units whatever the resolution. paintJob also sets the
 * paper for each page and reports progress after it.
 */
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

#include "platform/report/report_engine.h"

namespace talvora::report {

namespace {

QPageLayout layoutFor(const PreparedPage& page) {
  // A height under 1 mm is raised to 1 so the paper has a size. A page 80 mm wide and 50 high
  // becomes 50 x 80 paper in landscape.
  const double w = page.widthMm, h = std::max(1.0, page.heightMm);
  // Qt keeps sizes portrait; a wider page is the same paper turned.
  const bool landscape = w > h;
  const QPageSize size(landscape ? QSizeF(h, w) : QSizeF(w, h), QPageSize::Millimeter, QString(),
                       QPageSize::ExactMatch);
  return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

}  // namespace

void paintPage(QPainter& p, const PreparedJob& job, const PreparedPage& page, double dpi) {
  std::vector<QFont> fonts;
  fonts.reserve(job.fonts.size());
  for (const PreparedFont& f : job.fonts) {
    // A 9-pixel font on a 1200 dpi device is set to 0.54 points; Qt turns that back into 9 units,
    // and the painter's scale of 12.5 makes them 112.5 device pixels.
    QFont q = f.font;
    // The painter is scaled to 96 pixels per inch; the device turns points into
    // its own pixels, so the size is given in the device's points.
    q.setPointSizeF(f.px * 72.0 / dpi);
    fonts.push_back(q);
  }
  int currentFont = -1;
  QRectF currentClip;
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setClipping(false);
  for (const DrawItem& it : page.items) {
    if (it.clip != currentClip) {
      if (it.clip.isNull()) {
        p.setClipping(false);
      } else {
        p.setClipRect(it.clip);
      }
      currentClip = it.clip;
    }
    switch (it.kind) {
      case DrawItem::Kind::Text: {
        // The font is set before save(), so restore() leaves it in place and currentFont stays
        // true.
        if (it.font != currentFont) {
          p.setFont(fonts[static_cast<size_t>(it.font)]);
          currentFont = it.font;
        }
        p.setPen(it.color);
        if (it.rotation == 0) {
          p.drawText(it.pivot + it.origin, it.text);
        } else {
          p.save();
          p.translate(it.pivot);
          // Qt turns clockwise for positive angles; the minus makes 90 read from bottom to top.
          p.rotate(-it.rotation);
          p.drawText(it.origin, it.text);
          p.restore();
        }
        break;
      }
      case DrawItem::Kind::Line: {
        // Qt draws a zero-width pen as a one-pixel line, so a line without thickness is skipped
        // here.
        if (it.pen <= 0) break;
        QPen pen(it.color, it.pen, it.dotted ? Qt::DotLine : Qt::SolidLine, Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(it.line);
        break;
      }
      case DrawItem::Kind::Rect: p.fillRect(it.rect, it.color); break;
      case DrawItem::Kind::Image:
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(it.rect, *it.image);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        break;
      case DrawItem::Kind::Bars:
        // Modules stay sharp rectangles at any scale, so scanners read them.
        for (const QRectF& r : *it.bars) p.fillRect(r.translated(it.rect.topLeft()), Qt::black);
        break;
    }
  }
  p.setClipping(false);
}

bool paintJob(QPagedPaintDevice& device, const PreparedJob& job, const PageProgress& progress) {
  // An empty job succeeds without opening the device.
  if (job.pages.empty()) return true;
  device.setPageLayout(layoutFor(job.pages.front()));
  QPainter painter;
  if (!painter.begin(&device)) return false;
  const int total = static_cast<int>(job.pages.size());
  for (int i = 0; i < total; ++i) {
    const PreparedPage& page = job.pages[static_cast<size_t>(i)];
    if (i > 0) {
      // The layout goes before newPage() because it applies to the page started next.
      device.setPageLayout(layoutFor(page));
      if (!device.newPage()) {
        painter.end();
        return false;
      }
    }
    const double dpi = device.logicalDpiY();
    painter.save();
    painter.scale(device.logicalDpiX() / 96.0, dpi / 96.0);
    paintPage(painter, job, page, dpi);
    painter.restore();
    if (progress) progress(i + 1, total);
  }
  return painter.end();
}

QImage renderPage(const PreparedJob& job, size_t index, double dpi) {
  const PreparedPage& page = job.pages.at(index);
  const double s = dpi / 96.0;
  QImage img(std::max(1, static_cast<int>(std::lround(page.widthPx * s))),
             std::max(1, static_cast<int>(std::lround(page.heightPx * s))), QImage::Format_RGB32);
  img.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
  img.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
  img.fill(Qt::white);
  QPainter p(&img);
  p.scale(s, s);
  // The image keeps whole dots per metre, so the resolution is read back from it to match the one
  // Qt sizes fonts with.
  paintPage(p, job, page, img.logicalDpiY());
  return img;
}

}  // namespace talvora::report
