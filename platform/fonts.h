// Fonts for map drawing: the Windows face names the town data and options use,
// mapped onto installed stand-ins; GDI cell-height and em-height sizing; a fixed
// 96 dpi; realised fonts and text advances cached, so that measuring thousands
// of labels per frame stays cheap.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace plat {

// The map engine draws at this resolution whatever the screen says.
constexpr int kMapDpi = 96;

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

// "Arial Cyr"/"Arial" -> Liberation Sans, "Times New Roman Cyr"/"Times New Roman" ->
// Liberation Serif, "Courier New" -> Liberation Mono; an installed family stays
// itself; anything else -> DejaVu Sans.
QString ResolveFontFace(const QString& face);

// Design metrics of a family in font units (the OS/2 table's Windows ascent and
// descent, which is what GDI's cell and GDI+'s cell ascent/descent are made of).
struct FaceMetrics {
    double unitsPerEm = 2048;
    double winAscent = 1854;
    double winDescent = 434;
};
const FaceMetrics& FaceMetricsOf(const QString& resolvedFamily);

// Windows' MulDiv: a * b / c rounded half away from zero; -1 when c is 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// A font ready for drawing and measuring. Immutable once made; shared by caches.
class RealFont {
public:
    enum class Kind { Gdi, GdiPlus };

    RealFont(Kind kind, const QString& family, double emPx, TFontStyles style);

    Kind kind() const { return kind_; }
    const QFont& font() const { return font_; }
    const QString& family() const { return family_; }
    const FaceMetrics& metrics() const { return *metrics_; }
    double emPx() const { return emPx_; }
    // GDI cell: ascent + descent in whole pixels.
    int cellHeight() const { return cellHeight_; }
    int cellAscent() const { return cellAscent_; }
    // Exact (unrounded) ascent and descent of the cell, as GDI+ computes them.
    double ascent() const { return emPx_ * metrics_->winAscent / metrics_->unitsPerEm; }
    double descent() const { return emPx_ * metrics_->winDescent / metrics_->unitsPerEm; }
    // Advance width of a text: whole pixels for GDI fonts, fractional for GDI+.
    double advance(const QString& text) const;
    // The shaped glyphs of a text, placed from the start of its baseline at (0, 0). Drawn
    // with QPainter::drawGlyphRun they give drawText's pixels without shaping the text again.
    const QList<QGlyphRun>& glyphRuns(const QString& text) const;

private:
    friend std::shared_ptr<const RealFont> GdiFont(const QString&, int32_t, TFontStyles);
    Kind kind_;
    QString family_;
    const FaceMetrics* metrics_;
    double emPx_;
    int cellHeight_ = 0;
    int cellAscent_ = 0;
    QFont font_;
    QFontMetrics intMetrics_;
    QFontMetricsF metricsF_;
    mutable QHash<QString, double> advances_;
    mutable QHash<QString, QList<QGlyphRun>> glyphRuns_;
};

using FontRef = std::shared_ptr<const RealFont>;

// A GDI font: height > 0 is the cell height (ascent + descent), height < 0 the
// em height, as in a LOGFONT; aliased glyphs with full hinting.
FontRef GdiFont(const QString& face, int32_t height, TFontStyles style);
// A GDI+ font of the given em size in pixels; anti-aliased, unhinted glyphs.
FontRef GdiPlusFont(const QString& face, double emPx, TFontStyles style);

} // namespace plat
