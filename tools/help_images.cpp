// Pictures for the help pages (tools/help-images.sh runs it):
//   help-images --max-width W IN OUT
//       IN scaled down to at most W pixels wide (never up); OUT is a JPEG of
//       quality 85 when it ends in ".jpg", else a PNG.
//   help-images --toolbar SKIN OUTDIR NAME[:WIDTH]...
//       the normal image of each toolbar skin column, in column order, as
//       OUTDIR/tb-NAME.png; WIDTH for the narrower buttons (29 otherwise).
// PNGs are written with a palette when the picture has at most 256 colours,
// which keeps them exact and small in the repository.
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int JPEG_QUALITY = 85;
// The toolbar skin: 29 x 29 images in columns 30 pixels apart, the normal
// row at y = 1.
constexpr int SKIN_PITCH = 30;
constexpr int SKIN_BUTTON = 29;

int Fail(const QString& text)
{
    std::fprintf(stderr, "help-images: %s\n", qPrintable(text));
    return 1;
}

// An exact palette image when the colours fit, else the picture as it is.
QImage Paletted(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> index;
    QList<QRgb> table;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (index.contains(line[x]))
                continue;
            if (table.size() == 256)
                return rgb;
            index.insert(line[x], static_cast<int>(table.size()));
            table.append(line[x]);
        }
    }
    QImage out(rgb.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            dst[x] = static_cast<uchar>(index.value(line[x]));
    }
    return out;
}

bool Write(const QImage& image, const QString& path)
{
    const bool jpeg = path.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
    QImageWriter writer(path, jpeg ? "jpeg" : "png");
    if (jpeg) {
        writer.setQuality(JPEG_QUALITY);
        writer.setOptimizedWrite(true);
        writer.setProgressiveScanWrite(true);
    } else {
        writer.setCompression(9);
    }
    const bool ok =
        writer.write(jpeg ? image.convertToFormat(QImage::Format_RGB32) : Paletted(image));
    if (!ok)
        Fail(path + QStringLiteral(": ") + writer.errorString());
    return ok;
}

int Scale(const QString& maxWidthText, const QString& in, const QString& out)
{
    bool ok = false;
    const int maxWidth = maxWidthText.toInt(&ok);
    if (!ok || maxWidth < 1 || maxWidth > 10000)
        return Fail(QStringLiteral("bad width ") + maxWidthText);
    QImage image(in);
    if (image.isNull())
        return Fail(QStringLiteral("can't read ") + in);
    if (image.width() > maxWidth)
        image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    return Write(image, out) ? 0 : 1;
}

int CutToolbar(const QString& skinPath, const QString& outDir, const QStringList& names)
{
    const QImage skin(skinPath);
    if (skin.isNull())
        return Fail(QStringLiteral("can't read ") + skinPath);
    if (!QDir().mkpath(outDir))
        return Fail(QStringLiteral("can't create ") + outDir);
    for (int k = 0; k < names.size(); ++k) {
        const QStringList parts = names[k].split(QLatin1Char(':'));
        int width = SKIN_BUTTON;
        if (parts.size() > 1) {
            bool ok = false;
            width = parts[1].toInt(&ok);
            if (!ok || width < 1 || width > SKIN_BUTTON)
                return Fail(QStringLiteral("bad width in ") + names[k]);
        }
        const int left = SKIN_PITCH * k + 1;
        if (left + width > skin.width() || 1 + SKIN_BUTTON > skin.height())
            return Fail(QStringLiteral("the skin has no column %1").arg(k));
        const QImage button = skin.copy(left, 1, width, SKIN_BUTTON);
        if (!Write(button, QDir(outDir).filePath(QStringLiteral("tb-") + parts[0] +
                                                 QStringLiteral(".png"))))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--max-width"))
        return Scale(args[2], args[3], args[4]);
    if (args.size() >= 4 && args[1] == QLatin1String("--toolbar"))
        return CutToolbar(args[2], args[3], args.mid(4));
    std::fprintf(stderr, "usage: help-images --max-width W IN OUT\n"
                         "       help-images --toolbar SKIN OUTDIR NAME[:WIDTH]...\n");
    return 2;
}
