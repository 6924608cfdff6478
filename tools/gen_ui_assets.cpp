// Draws the main window's assets: the toolbar skin (22 columns of 29 x 29
// buttons in normal, highlighted and disabled looks), the two drag cursors,
// and the join and finish sounds. The pictures come twice: at their size
// and, as "name@2x.png", drawn at twice the size for screens with two device
// pixels per pixel. Our own drawings and synthesis; the output is
// committed. Regenerate with:
//   build/bin/gen-ui-assets <repo>/resources <repo>/data
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int CELL = 29;
constexpr int COLUMNS = 22;
const QColor INK(0x2B, 0x37, 0x47);
const QColor ACCENT(0x2F, 0x7F, 0xD0);
const QColor WARM(0xE0, 0x8A, 0x2C);

using TIcon = std::function<void(QPainter&)>;

// A jigsaw piece with a knob on the right and a hole at the bottom, in a
// box of side s at (x, y).
QPainterPath Piece(double x, double y, double s)
{
    // k sets the knob and hole size to 22% of the side. The knob's arc box starts 0.2k inside the
    // right edge and the hole's box sits mostly above the bottom edge, so one bulges out and the
    // other cuts in. For s = 13, k is 2.86 and the knob reaches about 5.1 past the right edge.
    const double k = s * 0.22;
    QPainterPath p;
    p.moveTo(x, y);
    p.lineTo(x + s, y);
    p.lineTo(x + s, y + s * 0.5 - k * 0.6);
    p.arcTo(x + s - k * 0.2, y + s * 0.5 - k, 2 * k, 2 * k, 220, 280);
    p.lineTo(x + s, y + s);
    p.lineTo(x + s * 0.5 + k * 0.6, y + s);
    p.arcTo(x + s * 0.5 - k, y + s - k * 1.6, 2 * k, 2 * k, -40, -260);
    p.lineTo(x, y + s);
    p.closeSubpath();
    return p;
}

// Round caps and joins keep the short strokes and sharp corners in the icons soft at both scales.
void Pen(QPainter& p, const QColor& c, double w = 1.6)
{
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// This sets the pen to INK, which replaces any outline pen the caller chose, so callers draw their
// shapes before the letter. The text is centred in r at a bold pixel size.
void Letter(QPainter& p, const QRectF& r, const QString& s, int px)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(px);
    f.setBold(true);
    p.setFont(f);
    p.setPen(INK);
    p.drawText(r, Qt::AlignCenter, s);
}

// The index is the toolbar column. Each function draws in the 29 by 29 logical space, and
// WriteToolbar scales the painter for the @2x skin. All 22 entries are assigned, so no empty
// function is ever called.
std::vector<TIcon> Icons()
{
    std::vector<TIcon> v(COLUMNS);
    v[0] = [](QPainter& p) { // open: a folder
        Pen(p, INK);
        p.setBrush(QColor(0xF4, 0xC8, 0x5A));
        QPainterPath f;
        f.moveTo(5, 9);
        f.lineTo(11, 9);
        f.lineTo(13, 11);
        f.lineTo(23, 11);
        f.lineTo(23, 22);
        f.lineTo(5, 22);
        f.closeSubpath();
        p.drawPath(f);
        p.setBrush(QColor(0xFA, 0xDC, 0x86));
        QPainterPath flap;
        flap.moveTo(7, 14);
        flap.lineTo(25, 14);
        flap.lineTo(23, 22);
        flap.lineTo(5, 22);
        flap.closeSubpath();
        p.drawPath(flap);
    };
    v[1] = [](QPainter& p) { // save: a disk
        Pen(p, INK);
        p.setBrush(ACCENT);
        p.drawRoundedRect(QRectF(6, 6, 17, 17), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 6, 11, 6));
        p.setBrush(QColor(0xDD, 0xE6, 0xF0));
        p.drawRect(QRectF(9, 15, 11, 8));
    };
    v[2] = [](QPainter& p) { // download: an arrow into a tray
        Pen(p, INK, 2);
        p.drawLine(QPointF(14.5, 5), QPointF(14.5, 16));
        p.drawLine(QPointF(10, 12), QPointF(14.5, 16.5));
        p.drawLine(QPointF(19, 12), QPointF(14.5, 16.5));
        Pen(p, ACCENT, 2);
        p.setBrush(Qt::NoBrush);
        QPainterPath t;
        t.moveTo(6, 17);
        t.lineTo(6, 23);
        t.lineTo(23, 23);
        t.lineTo(23, 17);
        p.drawPath(t);
    };
    v[3] = [](QPainter& p) { // background for all: a palette
        Pen(p, INK);
        p.setBrush(QColor(0xF1, 0xE3, 0xC8));
        QPainterPath pal;
        pal.addEllipse(QRectF(5, 6, 19, 17));
        QPainterPath hole;
        hole.addEllipse(QRectF(15, 15, 5, 4));
        // Subtracting the small ellipse leaves a real gap in the palette, so the key shows through
        // the thumb hole.
        p.drawPath(pal.subtracted(hole));
        p.setPen(Qt::NoPen);
        const QColor dots[] = {QColor(0xD9, 0x3B, 0x3B), QColor(0x3B, 0x9C, 0x4A), ACCENT,
                               QColor(0xF0, 0xB4, 0x2A)};
        const QPointF at[] = {{10, 11}, {15, 9.5}, {19.5, 11.5}, {9.5, 16.5}};
        for (int i = 0; i < 4; ++i) {
            p.setBrush(dots[i]);
            p.drawEllipse(at[i], 2.2, 2.2);
        }
    };
    v[4] = [](QPainter& p) { // background for the current window: a window and a drop
        Pen(p, INK);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 7.5, 15, 13));
        p.setBrush(ACCENT);
        p.drawRect(QRectF(4.5, 7.5, 15, 3));
        p.setBrush(WARM);
        QPainterPath drop;
        drop.moveTo(21, 12);
        drop.cubicTo(24, 17, 26, 19, 23.5, 22.5);
        drop.cubicTo(22, 24, 19.5, 24, 18.5, 22.5);
        drop.cubicTo(16, 19, 18, 17, 21, 12);
        p.drawPath(drop);
    };
    // This builds the two labelled-card icons. The label is captured by value, so each returned
    // function keeps its own text after this scope ends.
    auto side = [](const QString& n) {
        return [n](QPainter& p) {
            Pen(p, INK);
            p.setBrush(QColor(0xEE, 0xF3, 0xF8));
            p.drawRoundedRect(QRectF(5.5, 6.5, 18, 16), 2, 2);
            Letter(p, QRectF(5.5, 6.5, 18, 16), n, 12);
        };
    };
    v[5] = side(QStringLiteral("1"));
    v[6] = side(QStringLiteral("2"));
    v[7] = [](QPainter& p) { // thumbnail: a small landscape
        Pen(p, INK);
        p.setBrush(QColor(0xCF, 0xE6, 0xFA));
        p.drawRect(QRectF(5.5, 7.5, 18, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x4C, 0x9A, 0x52));
        QPainterPath hill;
        hill.moveTo(6, 21);
        hill.lineTo(12, 13);
        hill.lineTo(16, 18);
        hill.lineTo(19, 15);
        hill.lineTo(23, 21);
        hill.closeSubpath();
        p.drawPath(hill);
        p.setBrush(QColor(0xF5, 0xC0, 0x30));
        p.drawEllipse(QPointF(19, 11), 2, 2);
    };
    v[8] = [](QPainter& p) { // info
        Pen(p, ACCENT, 1.8);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(5, 5, 19, 19));
        Letter(p, QRectF(5, 5, 19, 19), QStringLiteral("i"), 13);
    };
    // The same bag serves both columns. The full version adds a small piece at (10, 3) whose box
    // reaches y = 11, so it overlaps the rim drawn at y = 9.
    auto pocket = [](bool full) {
        return [full](QPainter& p) {
            Pen(p, INK);
            p.setBrush(QColor(0xC9, 0x9A, 0x6B));
            QPainterPath b;
            b.moveTo(5, 9);
            b.lineTo(24, 9);
            b.lineTo(22, 21);
            b.quadTo(14.5, 25, 7, 21);
            b.closeSubpath();
            p.drawPath(b);
            p.drawLine(QPointF(5, 12), QPointF(24, 12));
            if (full) {
                p.setBrush(ACCENT);
                p.drawPath(Piece(10, 3, 8));
            }
        };
    };
    v[9] = pocket(false);
    v[10] = pocket(true);
    v[11] = [](QPainter& p) { // select all: pieces in a dashed band
        p.setPen(QPen(INK, 1.2, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(3.5, 4.5, 22, 20));
        // This switches back to a solid pen, because the dashed pen set above would otherwise also
        // outline the pieces.
        Pen(p, INK, 1.2);
        p.setBrush(ACCENT);
        p.drawPath(Piece(7, 8, 7));
        p.drawPath(Piece(15, 14, 7));
    };
    v[12] = [](QPainter& p) { // arrange: pieces in a grid
        Pen(p, INK, 1.1);
        p.setBrush(QColor(0x8F, 0xB8, 0xE6));
        // With a stride of 6.5 and squares of side 5, the squares start at 5.5, 12 and 18.5 and
        // the last ends at 23.5, centred in the 29 cell.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                p.drawRect(QRectF(5.5 + c * 6.5, 5.5 + r * 6.5, 5, 5));
    };
    v[13] = [](QPainter& p) { // glass
        Pen(p, INK, 2);
        p.setBrush(QColor(0xDD, 0xEE, 0xFC));
        p.drawEllipse(QRectF(5, 5, 13, 13));
        Pen(p, INK, 3.2);
        p.drawLine(QPointF(16.5, 16.5), QPointF(23, 23));
    };
    // The same weight serves both columns. Only the "on" version adds the check mark.
    auto weight = [](bool on) {
        return [on](QPainter& p) {
            Pen(p, INK, 1.6);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(11.5, 4.5, 6, 5));
            p.setBrush(QColor(0x5A, 0x62, 0x6E));
            QPainterPath w;
            w.moveTo(9, 9);
            w.lineTo(20, 9);
            w.lineTo(24, 23);
            w.lineTo(5, 23);
            w.closeSubpath();
            p.drawPath(w);
            if (on) {
                Pen(p, QColor(0x3B, 0xB0, 0x4A), 2.4);
                p.drawLine(QPointF(10, 16), QPointF(13.5, 19.5));
                p.drawLine(QPointF(13.5, 19.5), QPointF(20, 12.5));
            }
        };
    };
    v[14] = weight(false);
    v[15] = weight(true);
    v[16] = [](QPainter& p) { // options: a gear
        Pen(p, INK, 1.4);
        p.setBrush(QColor(0xB8, 0xC4, 0xD2));
        QPainterPath g;
        const double cx = 14.5, cy = 14.5;
        // Sixteen vertices are placed every 22.5 degrees, alternating between radius 10 (even i)
        // and radius 7.5. This gives eight teeth joined by straight slopes.
        for (int i = 0; i < 16; ++i) {
            const double a = i * M_PI / 8;
            const double r = (i % 2 == 0) ? 10 : 7.5;
            const QPointF pt(cx + r * std::cos(a), cy + r * std::sin(a));
            if (i == 0)
                g.moveTo(pt);
            else
                g.lineTo(pt);
        }
        g.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(QPointF(cx, cy), 3, 3);
        p.drawPath(g.subtracted(hole));
    };
    v[17] = [](QPainter& p) { // help
        Pen(p, ACCENT, 1.8);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(5, 5, 19, 19));
        Letter(p, QRectF(5, 5, 19, 19), QStringLiteral("?"), 13);
    };
    v[18] = [](QPainter& p) { // the menu
        Pen(p, INK, 2.4);
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(7, 9 + 5.5 * i), QPointF(22, 9 + 5.5 * i));
    };
    v[19] = [](QPainter& p) { // minimise
        Pen(p, INK, 2.4);
        p.drawLine(QPointF(8, 20), QPointF(18, 20));
    };
    v[20] = [](QPainter& p) { // close
        Pen(p, QColor(0xC0, 0x39, 0x2B), 2.4);
        p.drawLine(QPointF(8, 9), QPointF(17, 18));
        p.drawLine(QPointF(17, 9), QPointF(8, 18));
    };
    v[21] = [](QPainter& p) { // full screen: four corners
        Pen(p, INK, 2);
        const QPointF c[4][3] = {{{6, 11}, {6, 6}, {11, 6}},
                                 {{18, 6}, {23, 6}, {23, 11}},
                                 {{6, 18}, {6, 23}, {11, 23}},
                                 {{18, 23}, {23, 23}, {23, 18}}};
        for (const auto& k : c) {
            p.drawLine(k[0], k[1]);
            p.drawLine(k[1], k[2]);
        }
    };
    return v;
}

// The key behind an icon; 25 wide for the two narrow buttons (columns 19, 20).
// Drawn in the skin's own pixels: a painter scaled for a larger skin.
void Key(QPainter& p, int w, int look)
{
    // The gradient runs over the logical cell height. The painter's scale stretches it along with
    // the key in the @2x skin.
    QLinearGradient grad(0, 0, 0, CELL);
    // Only look 1, the highlighted look, gets the blue tint and ACCENT border. Looks 0 and 2 share
    // the neutral key, and the disabled look differs only in its greyed icon.
    if (look == 1) {
        grad.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
        grad.setColorAt(1, QColor(0xDC, 0xEA, 0xF8));
    } else {
        grad.setColorAt(0, QColor(0xFA, 0xFA, 0xFB));
        grad.setColorAt(1, QColor(0xE6, 0xE8, 0xEC));
    }
    p.setBrush(grad);
    p.setPen(QPen(look == 1 ? ACCENT : QColor(0xB4, 0xBA, 0xC4), 1));
    // The 0.5 offset puts the 1-pixel border on pixel centres at scale 1, so it is not smeared
    // across two rows.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, CELL - 1), 4, 4);
}

// The skin with every picture drawn scale times as large: the same layout
// in pixels multiplied by scale.
bool WriteToolbar(const std::string& path, int scale)
{
    const int cellPx = CELL * scale;
    // Cells step by 30 with a 1-pixel gap and margin. 22 columns give 22 × 30 + 1 = 661, and 3
    // looks give 3 × 30 + 1 = 91. For example, the last cell (k = 21, look = 2) starts at (631,
    // 61) and ends at (660, 90).
    QImage skin(661 * scale, 91 * scale, QImage::Format_RGB32);
    skin.fill(QColor(0xD8, 0xDC, 0xE2));
    const std::vector<TIcon> icons = Icons();
    for (int k = 0; k < COLUMNS; ++k) {
        // The two narrow keys are still drawn into a full square cell. The 4 logical pixels to the
        // right of the key stay in the background colour.
        const int w = (k == 19 || k == 20) ? 25 : CELL;
        for (int look = 0; look < 3; ++look) {
            QImage cell(cellPx, cellPx, QImage::Format_ARGB32_Premultiplied);
            cell.fill(QColor(0xD8, 0xDC, 0xE2));
            QPainter p(&cell);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            Key(p, w, look);
            // The icon gets its own transparent image so that the disabled greying below touches
            // only the icon and not the key behind it.
            QImage icon(cellPx, cellPx, QImage::Format_ARGB32_Premultiplied);
            icon.fill(Qt::transparent);
            {
                QPainter ip(&icon);
                ip.setRenderHint(QPainter::Antialiasing);
                ip.setRenderHint(QPainter::TextAntialiasing);
                ip.scale(scale, scale);
                // This moves the two narrow icons 2 logical pixels to the left.
                if (w < CELL)
                    ip.translate(-2, 0);
                // The inner scope destroys ip here, so the icon is fully painted before its pixels
                // are read or it is drawn onto the cell.
                icons[static_cast<size_t>(k)](ip);
            }
            if (look == 2) {
                // Disabled: the icon in soft grey.
                for (int y = 0; y < cellPx; ++y)
                    for (int x = 0; x < cellPx; ++x) {
                        const QColor c = icon.pixelColor(x, y);
                        // The three channels sum to at most 765, and 765 / 12 = 63, so the grey
                        // lies between 150 and 213. An opaque white pixel becomes grey 213 at
                        // alpha 170. A transparent pixel keeps alpha 0 and stays invisible.
                        const int grey = 150 + (c.red() + c.green() + c.blue()) / 12;
                        icon.setPixelColor(x, y, QColor(grey, grey, grey, c.alpha() * 2 / 3));
                    }
            }
            // The icon is already at device size. If the scale were kept, drawImage would enlarge
            // it a second time for the @2x skin.
            p.resetTransform();
            p.drawImage(0, 0, icon);
            // The cell painter is ended before the cell is copied into the skin, so all of its
            // drawing is complete.
            p.end();
            QPainter sp(&skin);
            // Positions are computed in logical pixels and then multiplied, so the @2x skin keeps
            // the same layout exactly doubled.
            sp.drawImage(QPoint((30 * k + 1) * scale, (1 + 30 * look) * scale), cell);
        }
    }
    // Converting to RGB888 drops the unused fourth byte of RGB32. The file type follows the path's
    // ".png" extension.
    return skin.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(path));
}

bool WriteCursors(const std::string& dir, int scale, const std::string& suffix)
{
    // Holding a piece: the piece with a small arrow.
    QImage a(24 * scale, 24 * scale, QImage::Format_ARGB32_Premultiplied);
    a.fill(Qt::transparent);
    {
        QPainter p(&a);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        // A 3-pixel white stroke goes under the real outline. When the piece is filled and stroked
        // at 1.3 on top, about (3 − 1.3) / 2 = 0.85 pixels of white rim remain outside. This keeps
        // the cursor visible on dark content.
        p.setPen(QPen(Qt::white, 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Piece(4, 4, 13));
        p.setPen(QPen(INK, 1.3));
        p.setBrush(ACCENT);
        p.drawPath(Piece(4, 4, 13));
    }
    // Dragging the content: four arrows.
    QImage b(24 * scale, 24 * scale, QImage::Format_ARGB32_Premultiplied);
    b.fill(Qt::transparent);
    {
        QPainter p(&b);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        // The first pass lays down a 4-pixel white halo. The second pass draws the same lines over
        // it in INK at 1.8.
        for (int pass = 0; pass < 2; ++pass) {
            p.setPen(QPen(pass == 0 ? Qt::white : INK, pass == 0 ? 4 : 1.8, Qt::SolidLine,
                          Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(QPointF(12, 3), QPointF(12, 21));
            p.drawLine(QPointF(3, 12), QPointF(21, 12));
            const QPointF tips[4][3] = {{{9, 6}, {12, 3}, {15, 6}},
                                        {{9, 18}, {12, 21}, {15, 18}},
                                        {{6, 9}, {3, 12}, {6, 15}},
                                        {{18, 9}, {21, 12}, {18, 15}}};
            for (const auto& t : tips) {
                p.drawLine(t[0], t[1]);
                p.drawLine(t[1], t[2]);
            }
        }
    }
    // The && stops early: if drag-a cannot be saved, drag-b is not written.
    return a.save(QString::fromStdString(dir + "/drag-a" + suffix + ".png")) &&
           b.save(QString::fromStdString(dir + "/drag-b" + suffix + ".png"));
}

// 16-bit mono PCM.
bool WriteWav(const std::string& path, const std::vector<double>& samples, int rate)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // Each sample is 2 bytes, because the data is mono 16-bit.
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    // Bytes are written one at a time, low byte first, so the header is little-endian as WAV
    // requires, whatever the host's byte order.
    auto u32 = [&](uint32_t v) {
        const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto u16 = [&](uint16_t v) {
        const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus
    // the sample data.
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    // The fmt chunk is 16 bytes long. It is followed by format 1 (PCM) and 1 channel, then the
    // sample rate, the byte rate (rate × 2), the block align of 2 and 16 bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * 2));
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(dataBytes);
    for (double s : samples) {
        // Mixed bells can add up past ±1, so samples are clamped first. Scaling by 32000 keeps the
        // peak inside the int16 range. The cast through int16_t keeps the two's-complement bits of
        // negative values.
        const double c = std::max(-1.0, std::min(1.0, s));
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32000))));
    }
    return std::fclose(f) == 0;
}

// A soft bell: a few partials with their own decays.
void Bell(std::vector<double>& out, int rate, double at, double freq, double gain, double decay)
{
    // The start time is truncated to a whole sample. At 0.03 s and 22050 Hz this is 661.5, so the
    // bell starts at sample 661. If start is past the end of the buffer, nothing is added.
    const size_t start = static_cast<size_t>(at * rate);
    // Each row is a frequency ratio, an amplitude and a decay multiplier. The higher partials are
    // quieter and fade faster.
    const double partials[][3] = {{1.0, 1.0, 1.0}, {2.01, 0.35, 1.8}, {3.02, 0.12, 2.6}};
    for (size_t i = start; i < out.size(); ++i) {
        const double t = static_cast<double>(i - start) / rate;
        // A linear fade-in over 4 ms (about 88 samples at 22050 Hz) avoids a click at the onset.
        const double attack = std::min(1.0, t / 0.004);
        double s = 0;
        for (const auto& p : partials)
            s += p[1] * std::sin(2 * M_PI * freq * p[0] * t) * std::exp(-t * decay * p[2]);
        // The result is added rather than assigned, so several bells can mix in one buffer.
        out[i] += gain * attack * s;
    }
}

bool WriteSounds(const std::string& dir)
{
    const int rate = 22050;
    // Pieces snapping together: a short, bright tick of two bells.
    std::vector<double> set(static_cast<size_t>(rate * 0.25), 0.0);
    // The buffer holds 5512 samples (22050 × 0.25 = 5512.5, truncated). The second bell enters 30
    // ms later. Their peak gains, 0.35 and 0.18 times the partial sum of 1.47, stay below 1.
    Bell(set, rate, 0.0, 1318.5, 0.35, 22);
    Bell(set, rate, 0.03, 1975.5, 0.18, 26);
    // The finish: a rising major arpeggio that rings out.
    std::vector<double> win(static_cast<size_t>(rate * 1.6), 0.0);
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    // The notes start 0.12 s apart. The last one decays at 2.6 instead of 5.0, so at the buffer's
    // end, 1.24 s after it starts, its fundamental is still about exp(−3.22) ≈ 0.04 of full level.
    for (int i = 0; i < 4; ++i)
        Bell(win, rate, 0.12 * i, notes[i], 0.22, i == 3 ? 2.6 : 5.0);
    return WriteWav(dir + "/set.wav", set, rate) && WriteWav(dir + "/win.wav", win, rate);
}

} // namespace

int main(int argc, char** argv)
{
    // A wrong argument count exits with 2. A failed write exits with 1.
    if (argc != 3) {
        std::fprintf(stderr, "usage: gen-ui-assets RESOURCE_DIR DATA_DIR\n");
        return 2;
    }
    // The platform plugin is chosen when QGuiApplication is constructed, so the variable must be
    // set before it. Offscreen lets the tool run with no display. The application object is needed
    // before fonts can be used for the letters.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string res = argv[1], data = argv[2];
    // The && runs the writes in order and stops at the first failure. If any picture fails, the
    // check below does not reach WriteSounds either.
    const bool pictures = WriteToolbar(res + "/toolbar.png", 1) &&
                          WriteToolbar(res + "/toolbar@2x.png", 2) && WriteCursors(res, 1, "") &&
                          WriteCursors(res, 2, "@2x");
    if (!pictures || !WriteSounds(data)) {
        std::fprintf(stderr, "gen-ui-assets: could not write the assets\n");
        return 1;
    }
    return 0;
}
