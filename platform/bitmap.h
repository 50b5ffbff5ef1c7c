// A bitmap as the drawing code uses it: an image with a transparent colour and
// flag, its own canvas, and a cached copy whose transparent-colour pixels have
// alpha 0 (the masked blits of GDI and the colour key of GDI+).
#pragma once

#include "platform/color.h"

#include <QImage>

#include <memory>
#include <optional>

class QByteArray;

namespace plat {

class Canvas;

class Bitmap {
public:
    Bitmap();
    explicit Bitmap(QImage image);
    Bitmap(int width, int height);
    ~Bitmap();
    Bitmap(const Bitmap& other);
    Bitmap& operator=(const Bitmap& other);

    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    bool Empty() const { return image_.isNull() || image_.width() == 0 || image_.height() == 0; }

    const QImage& Image() const { return image_; }
    // Replaces the pixels (ends a running canvas first).
    void SetImage(QImage image);
    // New size; the pixels of the old top-left area are kept, new ones are white.
    void SetSize(int width, int height);

    // The canvas on this bitmap; it stays valid as long as the bitmap lives.
    Canvas& GetCanvas();

    bool Transparent = false;
    // clDefault: the bottom-left pixel's colour, as an automatic transparent colour.
    TColor TransparentColor = clDefault;
    TColor EffectiveTransparentColor() const;

    // ARGB32 premultiplied; with Transparent, the transparent colour's pixels have alpha 0.
    const QImage& Keyed() const;

private:
    void endCanvas() const;

    QImage image_;
    std::unique_ptr<Canvas> canvas_;
    mutable QImage keyed_;
    mutable qint64 keyedFor_ = -1;
    mutable bool keyedTransparent_ = false;
    mutable TColor keyedColor_ = 0;
};

// Decodes BMP, PNG, JPEG or GIF bytes; an undecodable or empty image is nullopt,
// never an exception. A scale denominator above 1 decodes at that fraction
// (ceil(w / d) x ceil(h / d)), as JPEG's reduced-size decoding does.
std::optional<QImage> DecodeImage(const QByteArray& bytes, int scaleDenominator = 1);

} // namespace plat
