// Pictures and documents of the demo town. Nothing here draws text, so the
// bytes do not depend on the fonts of the machine.
#include "townbuilder/demo_town_internal.h"
#include "townbuilder/help_file.h"
#include "townbuilder/parallel.h"

#include <QBuffer>
#include <QPainter>

#include <algorithm>

namespace townbuilder::demo {

namespace {

// Turns images into file bytes and builds small help books around them. PNG, BMP and JPEG go
// through one in-memory writer using Qt's encoders, while GIF is assembled byte by byte.
// posterPicture draws abstract shapes from a seed, and helpFile embeds such a picture in a
// two-page book that helpFiles can compile in parallel.
QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// Low byte first, as GIF stores its sizes: 300 is written as 2C 01.
void put16(QByteArray& out, int v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

} // namespace

QByteArray imagePng(const QImage& image) {
    return encoded(image, "PNG");
}

// Converting to RGB888 first drops any alpha channel and fixes the pixel layout whatever the
// source format was.
QByteArray imageBmp(const QImage& image) {
    return encoded(image.convertToFormat(QImage::Format_RGB888), "BMP");
}

QByteArray imageJpeg(const QImage& image) {
    return encoded(image.convertToFormat(QImage::Format_RGB32), "JPEG", 85);
}

// Qt reads GIF but cannot write it. Every pixel is written as its own 9-bit
// code with a clear code before the code table would widen: larger than LZW
// proper, but simple and exact.
QByteArray imageGif(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QList<QRgb> palette = image.colorTable();
    // The header byte below promises 256 colours, so a shorter table is padded with black;
    // otherwise the reader would take the following bytes for colours.
    palette.resize(256, qRgb(0, 0, 0));
    QByteArray out("GIF89a");
    put16(out, image.width());
    put16(out, image.height());
    out.append(char(0xF7)); // global colour table of 256 entries
    out.append('\0');
    out.append('\0');
    for (QRgb c : palette) {
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    out.append(',');
    put16(out, 0);
    put16(out, 0);
    put16(out, image.width());
    put16(out, image.height());
    out.append('\0');
    out.append(char(8)); // minimum code size

    QByteArray data;
    uint32_t bits = 0;
    int nbits = 0;
    // Packs codes starting from the lowest bit and emits whole bytes. At most 7 bits stay behind
    // between calls, so 32 bits are ample. The first clear code, 256, emits 00 and leaves a single
    // 1 bit waiting.
    const auto code = [&](int c) {
        bits |= uint32_t(c) << nbits;
        nbits += 9;
        while (nbits >= 8) {
            data.append(char(bits & 0xFF));
            bits >>= 8;
            nbits -= 8;
        }
    };
    constexpr int kClear = 256, kEnd = 257;
    int sinceClear = 0;
    code(kClear);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            // A decoder adds one table entry per code after the first. From 258, 250 pixels bring
            // the next free entry to 507, still below 512, where codes would widen to 10 bits.
            if (sinceClear == 250) {
                code(kClear);
                sinceClear = 0;
            }
            code(row[x]);
            ++sinceClear;
        }
    }
    code(kEnd);
    // Flushes the last partial byte, whose unused high bits are zero.
    if (nbits > 0) data.append(char(bits & 0xFF));
    // GIF data travels in blocks of up to 255 bytes, each preceded by its length: 600 bytes become
    // 255, 255 and 90. The zero length written afterwards ends the sequence.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const qsizetype n = std::min<qsizetype>(255, data.size() - at);
        out.append(char(n));
        out.append(data.mid(at, n));
    }
    out.append('\0');
    out.append(';');
    return out;
}

QImage posterPicture(int width, int height, uint32_t seed) {
    Random r(seed);
    QImage image(width, height, QImage::Format_RGB32);
    const QColor base = QColor::fromHsv(r.below(360), 120 + r.below(100), 150 + r.below(90));
    image.fill(base);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    for (int k = 0; k < 7; ++k) {
        // Hues lie 40 to 319 degrees past the background's, so no shape repeats its hue. A base of
        // 350 with a draw of 10 at k = 0 gives 400, which wraps to 40.
        p.setBrush(QColor::fromHsv((base.hue() + 40 * (k + 1) + r.below(40)) % 360, 90 + r.below(160),
                                   120 + r.below(135)));
        // The max calls keep every bound at 1 or more, even for tiny images. Shapes may run over
        // the right and bottom edges, where the painter clips them.
        const int w = width / 6 + r.below(std::max(1, width / 3)), h = height / 6 + r.below(std::max(1, height / 3));
        const int x = r.below(std::max(1, width - w / 2)), y = r.below(std::max(1, height - h / 2));
        if (k % 2 == 0) p.drawEllipse(x, y, w, h);
        else p.drawRect(x, y, w, h);
    }
    // A translucent white band over the bottom fifth, drawn last so that it covers the shapes.
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawRect(0, height - height / 5, width, height / 5);
    return image;
}

// Title, paragraphs and site are escaped, so they appear as plain text. Page and picture names
// must match the links in the HTML, and an empty site leaves out its paragraph.
QByteArray helpFile(const QString& title, const QStringList& paragraphs, uint32_t seed, const QString& site) {
    HelpFileSpec book;
    book.Title = title;
    QString first = QStringLiteral("<h1>") + title.toHtmlEscaped() + QStringLiteral("</h1>\n");
    for (const QString& p : paragraphs) first += QStringLiteral("<p>") + p.toHtmlEscaped() + QStringLiteral("</p>\n");
    first += QStringLiteral("<p><img src=\"picture.png\" width=\"240\" height=\"100\"></p>\n"
                            "<p><a href=\"more.html\">Подробнее</a></p>");
    QString more = QStringLiteral("<h2>Подробнее</h2>\n<p>Справочная служба города: 05.</p>\n");
    if (!site.isEmpty())
        more += QStringLiteral("<p>Сайт: <a href=\"") + site.toHtmlEscaped() + QStringLiteral("\">") +
                site.toHtmlEscaped() + QStringLiteral("</a></p>\n");
    more += QStringLiteral("<p><a href=\"index.html\">В начало</a></p>");
    book.Pages = {{QStringLiteral("index.html"), title, first}, {QStringLiteral("more.html"), QStringLiteral("Подробнее"), more}};
    book.Pictures = {{QStringLiteral("picture.png"), imagePng(posterPicture(240, 100, seed))}};
    return compileHelpFile(book);
}

std::vector<QByteArray> helpFiles(const std::vector<HelpBook>& books) {
    // Each compile is a run of the compiler, a process of its own.
    std::vector<QByteArray> out(books.size());
    // The output is sized beforehand and each task writes only its own slot, so results keep the
    // order of books and need no lock.
    forEachParallel(books.size(), [&](size_t k) {
        const HelpBook& b = books[k];
        out[k] = helpFile(b.Title, b.Paragraphs, b.Seed, b.Site);
    });
    return out;
}

} // namespace townbuilder::demo
