// Drawing text and shapes onto a TMyBmp through QPainter, and converting
// between TMyBmp and QImage for the front end.
//
// Colours are 0x00BBGGRR values. Coordinates are picture coordinates (y
// down). Antialiasing is off unless asked for: a cut-map colour is a piece's
// identity, so exact drawing must never leave blended pixels behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/mybmp.h"

class QImage;

// Exact shapes are drawn straight into the bytes by the canvas's own scanline
// rules (a pixel belongs to a shape when its centre lies inside), so they are
// symmetric and the same on every machine and Qt version. Text and
// antialiased shapes go through QPainter on a copy of the area they touch,
// which is written straight back. Either way the target's bytes are current
// after every call and may be worked on directly between calls; pixels that
// are not drawn on, the alpha bytes of a 32-bit target included, keep their
// exact values, and drawn pixels of a 32-bit target become opaque. An empty
// target makes every drawing call a no-op.
class TCanvas {
  public:
    explicit TCanvas(TMyBmp& target);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    bool IsValid() const;

    void SetAntialias(bool on);
    bool Antialias() const;

    // family goes through CanvasFontFamily; pixelSize is the em height. The
    // default is "MS Shell Dlg 2", 11 pixels, regular. Text needs a
    // QGuiApplication: without one it measures 0 and draws nothing.
    void SetFont(const std::string& family, int32_t pixelSize, bool bold);
    // Advance width and cell height (ascent + descent) of UTF-8 text.
    int32_t TextWidth(const std::string& text) const;
    int32_t TextHeight(const std::string& text) const;
    // (x, y) is the top-left corner of the text cell; no background is drawn.
    void TextOut(int32_t x, int32_t y, const std::string& text, int32_t colour);

    void FillRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour);
    // The ellipse inscribed in the w x h pixel box at (x, y).
    void FillEllipse(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour);
    // Outline of that ellipse; a pen wider than 1 grows inward, so nothing
    // leaves the box.
    void FrameEllipse(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour,
                      int32_t penWidth = 1);
    // Part of the outline: from startDegrees, spanDegrees counter-clockwise
    // (0 = three o'clock). Angles are those of the unscaled circle, so 45
    // degrees always points at the box's top-right corner.
    void Arc(int32_t x, int32_t y, int32_t w, int32_t h, double startDegrees, double spanDegrees,
             int32_t colour, int32_t penWidth = 1);
    // The same, counter-clockwise from the ray (centre to (x1, y1)) to the ray
    // (centre to (x2, y2)); equal rays give the whole outline.
    void ArcRadial(int32_t x, int32_t y, int32_t w, int32_t h, int32_t x1, int32_t y1, int32_t x2,
                   int32_t y2, int32_t colour, int32_t penWidth = 1);
    // Both end points included; wider pens have round caps.
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, int32_t penWidth = 1);

  private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};

// The font family really used for a requested one: the dialog fonts of the
// original platform become the desktop's sans font (DejaVu Sans when it has
// none), "Arial" becomes the metric-compatible Liberation Sans when present.
std::string CanvasFontFamily(const std::string& family);
// Point size to pixel size at the 96 dpi the layouts were made for.
int32_t FontPointsToPixels(int32_t points);

// 24-bit bitmaps give Format_RGB32, 32-bit ones Format_ARGB32 (alpha kept);
// an empty bitmap gives a null image. Include <QImage> to use it.
QImage QImageFromBmp(const TMyBmp& b);
// Any QImage: 32-bit with alpha when it has an alpha channel, else 24-bit.
// False (b unchanged) for a null image or when memory runs out.
bool BmpFromQImage(TMyBmp& b, const QImage& image);
