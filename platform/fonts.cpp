/*
 * Turns a requested face name, size and style into a shared font that can be measured and drawn. A
 * request is looked up in one font cache first; on a miss the face is resolved to a family, the
 * family's design metrics are read, and a font object is built from both. That object then fills
 * its own caches of text advances and glyph runs as callers ask for them. The caches take no lock,
 * so calls must not overlap from several threads.
 */
#include "platform/fonts.h"

#include "platform/rtl.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QTextLayout>
#include <QtEndian>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <tuple>

namespace plat {

namespace {

constexpr int kMaxCachedFonts = 512;
constexpr int kMaxCachedAdvances = 4096;
constexpr int kMaxCachedGlyphRuns = 4096;

// A key of its own: a key sharing the caller's buffer (a text reused from label to
// label) would make that buffer copy itself at its next change.
QString ownCopy(const QString& text) { return QString(text.constData(), text.size()); }

// Matches without regard to case or outer spaces, so " ARIAL Cyr " gives Liberation Sans. An empty
// result means that no alias applies and the caller has to look further.
QString aliasOf(const QString& face) {
    const QString key = face.trimmed().toLower();
    if (key == u"arial cyr" || key == u"arial") return QStringLiteral("Liberation Sans");
    if (key == u"times new roman cyr" || key == u"times new roman") return QStringLiteral("Liberation Serif");
    if (key == u"courier new" || key == u"courier new cyr") return QStringLiteral("Liberation Mono");
    return {};
}

} // namespace

QString ResolveFontFace(const QString& face) {
    // Never destroyed: fonts must not outlive the application's font database.
    static auto& resolved = *new QHash<QString, QString>;
    // The key is the face exactly as given, so "Arial" and "arial " take two entries with the same
    // family.
    const auto it = resolved.constFind(face);
    if (it != resolved.constEnd()) return *it;
    QString family = aliasOf(face);
    if (family.isEmpty())
        family = QFontDatabase::hasFamily(face.trimmed()) ? face.trimmed() : QStringLiteral("DejaVu Sans");
    resolved.insert(face, family);
    return family;
}

// The reference stays valid for the life of the process: nothing is erased from this map, and
// std::map does not move its entries. RealFont relies on that, as it keeps a bare pointer to the
// result.
const FaceMetrics& FaceMetricsOf(const QString& resolvedFamily) {
    static auto& cache = *new std::map<QString, FaceMetrics>;
    const auto it = cache.find(resolvedFamily);
    if (it != cache.end()) return it->second;
    FaceMetrics m;
    QFont probe(resolvedFamily);
    probe.setPixelSize(100);
    const QRawFont raw = QRawFont::fromFont(probe);
    if (raw.isValid()) {
        m.unitsPerEm = raw.unitsPerEm() > 0 ? raw.unitsPerEm() : 2048;
        const QByteArray os2 = raw.fontTable("OS/2");
        // In the OS/2 table the Windows ascent is the big-endian 16-bit value at offset 74 and the
        // descent the one at 76, so a table shorter than 78 bytes does not hold both.
        if (os2.size() >= 78) {
            m.winAscent = qFromBigEndian<quint16>(os2.constData() + 74);
            m.winDescent = qFromBigEndian<quint16>(os2.constData() + 76);
        } else {
            // The probe is 100 pixels high, so pixels scale to font units by unitsPerEm / 100: an
            // ascent of 90 pixels at 2048 units per em becomes 1843.2.
            const QFontMetricsF fm(probe);
            m.winAscent = fm.ascent() * m.unitsPerEm / 100.0;
            m.winDescent = fm.descent() * m.unitsPerEm / 100.0;
        }
        // GdiFont divides by this sum, so a family without a usable cell gets the default metrics
        // instead.
        if (m.winAscent + m.winDescent <= 0) m = FaceMetrics{};
    }
    return cache.emplace(resolvedFamily, m).first->second;
}

// Works on absolute values and puts the sign back at the end, which makes halves go away from
// zero: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 * 1 / 2 gives -3. The product is held in 64 bits,
// as two 32-bit factors can exceed 32.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    const int64_t p = static_cast<int64_t>(a) * b;
    const int64_t q =
        (std::llabs(p) + std::llabs(static_cast<int64_t>(c)) / 2) / std::llabs(static_cast<int64_t>(c));
    return static_cast<int32_t>(((p < 0) != (c < 0)) ? -q : q);
}

RealFont::RealFont(Kind kind, const QString& family, double emPx, TFontStyles style)
    : kind_(kind), family_(family), metrics_(&FaceMetricsOf(family)), emPx_(emPx), font_(family),
      intMetrics_(font_), metricsF_(font_) {
    // Glyphs are drawn at a whole pixel size of at least 1, while emPx_ keeps its fraction: at
    // 10.4 the glyphs are 10 pixels high, but the cell is still worked out from 10.4.
    font_.setPixelSize(std::max(1, static_cast<int>(Round(emPx))));
    font_.setBold((style & fsBold) != 0);
    font_.setItalic((style & fsItalic) != 0);
    font_.setUnderline((style & fsUnderline) != 0);
    font_.setStrikeOut((style & fsStrikeOut) != 0);
    font_.setKerning(false);
    if (kind == Kind::Gdi) {
        font_.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
        font_.setHintingPreference(QFont::PreferFullHinting);
    } else {
        font_.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
        font_.setHintingPreference(QFont::PreferNoHinting);
    }
    // Metrics objects describe the font as it was when they were made, so they are taken again
    // after the last setting has changed.
    intMetrics_ = QFontMetrics(font_);
    metricsF_ = QFontMetricsF(font_);
    // With the default metrics an em of 16 gives a cell of 16 * 2288 / 2048 = 17.875, so 18
    // pixels, and an ascent of 14.48, so 14.
    const double cell = emPx * (metrics_->winAscent + metrics_->winDescent) / metrics_->unitsPerEm;
    cellHeight_ = static_cast<int>(Round(cell));
    cellAscent_ = static_cast<int>(Round(emPx * metrics_->winAscent / metrics_->unitsPerEm));
}

double RealFont::advance(const QString& text) const {
    const auto it = advances_.constFind(text);
    if (it != advances_.constEnd()) return *it;
    if (advances_.size() >= kMaxCachedAdvances) advances_.clear();
    const double w =
        kind_ == Kind::Gdi ? intMetrics_.horizontalAdvance(text) : metricsF_.horizontalAdvance(text);
    advances_.insert(ownCopy(text), w);
    return w;
}

// The reference points into the hash, and a later call that adds a text may move or clear the
// entries. Use or copy the list before asking this font for another text.
const QList<QGlyphRun>& RealFont::glyphRuns(const QString& text) const {
    const auto it = glyphRuns_.constFind(text);
    if (it != glyphRuns_.constEnd()) return *it;
    if (glyphRuns_.size() >= kMaxCachedGlyphRuns) glyphRuns_.clear();
    QTextLayout layout(text, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setNumColumns(int(text.size()));
    layout.endLayout();
    QList<QGlyphRun> runs = layout.glyphRuns();
    const double ascent = line.isValid() ? line.ascent() : 0;
    for (QGlyphRun& run : runs) {
        QList<QPointF> positions = run.positions();
        // The layout counts y from the top of the line; taking off the ascent moves the baseline
        // to 0, so a glyph at y 12 under an ascent of 12 ends at 0.
        for (QPointF& p : positions) p.ry() -= ascent;
        run.setPositions(positions);
    }
    return *glyphRuns_.insert(ownCopy(text), std::move(runs));
}

namespace {

using FontKey = std::tuple<int, QString, int64_t, int>;

// The first field of the key keeps the two kinds of font apart, because the size field means whole
// pixels for GDI and 64ths of a pixel for GDI+. make runs only on a miss.
FontRef cachedFont(const FontKey& key, const std::function<FontRef()>& make) {
    static auto& cache = *new std::map<FontKey, FontRef>;
    const auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // A full cache is emptied at once. Fonts that callers still hold live on through their shared
    // pointers.
    if (cache.size() >= kMaxCachedFonts) cache.clear();
    return cache.emplace(key, make()).first->second;
}

} // namespace

FontRef GdiFont(const QString& face, int32_t height, TFontStyles style) {
    return cachedFont({0, face, height, style}, [&] {
        const QString family = ResolveFontFace(face);
        const FaceMetrics& m = FaceMetricsOf(family);
        const double cellUnits = m.winAscent + m.winDescent;
        double em;
        // A cell height is turned into an em first: 20 with the default metrics gives 20 * 2048 /
        // 2288 = 17.9, so 18. A height of -16 is an em of 16, and 0 ends as an em of 1 below.
        if (height > 0)
            em = static_cast<double>(Round(height * m.unitsPerEm / cellUnits));
        else
            em = -static_cast<double>(height);
        auto font = std::make_shared<RealFont>(RealFont::Kind::Gdi, family, std::max(em, 1.0), style);
        // Rounding the em can shift the cell by a pixel: a height of 5 gives an em of 4, whose own
        // cell rounds to 4, so the requested 5 is written over it.
        if (height > 0) {
            // A cell-height request gets exactly that cell, its ascent in proportion.
            font->cellHeight_ = height;
            font->cellAscent_ = static_cast<int>(Round(height * m.winAscent / cellUnits));
        }
        return FontRef(font);
    });
}

FontRef GdiPlusFont(const QString& face, double emPx, TFontStyles style) {
    // Sizes that round to the same 64th share one font, made at the size asked for first: 12 and
    // 12.005 both have the key 768.
    return cachedFont({1, face, static_cast<int64_t>(std::llround(emPx * 64)), style}, [&] {
        return FontRef(std::make_shared<RealFont>(RealFont::Kind::GdiPlus, ResolveFontFace(face),
                                                  std::max(emPx, 1.0), style));
    });
}

} // namespace plat
