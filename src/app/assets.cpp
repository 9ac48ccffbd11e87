/*
 * Maps an asset name to a resource file, trying ".svg", ".png" and ".jpg" in that order, and
 * builds icons and pixmaps from it. SVG files go to SvgAssetEngine, which renders them with
 * QSvgRenderer at the exact size asked and keeps the result in QPixmapCache. Other files go to
 * QIcon directly. assetPixmap then passes the picture to style::tinted.
 */
#include "assets.h"

#include "control_style.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

namespace vorlink {

namespace {

// Draws an SVG picture of the program at any size, as Qt's SVG icon plug-in does, without that
// plug-in: loading it took a few milliseconds of every start for the first picture on the sign-in
// screen. Pictures are kept in the pixmap cache by file, size, mode and state.
class SvgAssetEngine : public QIconEngine {
public:
    explicit SvgAssetEngine(QString path) : m_path(std::move(path)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // paint works in device pixels. For example, a 16x16 rect on a device with ratio 2 asks
        // pixmap for 32x32, which is then drawn back into 16x16.
        QSize pixels = rect.size();
        if (painter->device())
            pixels *= painter->device()->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(pixels, mode, state));
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // Renders and caches the picture only to learn its size; a null pixmap reports an empty
        // QSize.
        const QPixmap pm = pixmap(size, mode, state);
        return pm.isNull() ? QSize() : pm.size();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // Every size, mode and state of a file gets its own cache entry.
        const QString key = QStringLiteral("vorlink-svg:%1:%2x%3:%4:%5")
                                .arg(m_path)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(int(mode))
                                .arg(int(state));
        QPixmap pm;
        if (QPixmapCache::find(key, &pm))
            return pm;
        QSvgRenderer renderer(m_path);
        if (!renderer.isValid())
            return {};
        QSize drawn = renderer.defaultSize();
        // Keeps the SVG's aspect ratio: a default size of 24x12 asked at 32x32 is drawn at 32x16.
        // A file without a default size, or a result with a zero side, gives a null pixmap.
        if (!drawn.isNull())
            drawn.scale(size, Qt::KeepAspectRatio);
        if (drawn.isEmpty())
            return {};
        QImage image(drawn, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        renderer.render(&p);
        // The painter must end before the image is turned into a pixmap.
        p.end();
        pm = QPixmap::fromImage(image);
        // Only with a QApplication, since QApplication::style needs one; without it, every mode
        // gets the plain picture.
        if (mode != QIcon::Normal && qobject_cast<QApplication *>(QCoreApplication::instance())) {
            // Disabled, active and selected looks come from the style, as for any other icon.
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pm, &option);
            if (!generated.isNull())
                pm = generated;
        }
        QPixmapCache::insert(key, pm);
        return pm;
    }

    QIconEngine *clone() const override { return new SvgAssetEngine(m_path); }
    QString key() const override { return QStringLiteral("vorlink-svg"); }
    // Checks only that the file exists, not that it is a valid SVG.
    bool isNull() override { return !QFile::exists(m_path); }

private:
    QString m_path;
};

} // namespace

QString assetPath(const QString &name)
{
    const QFileInfo info(name);
    // The extension of name is ignored: "icons/mic.png" tries ":/icons/mic.svg" first, then
    // ".png", then ".jpg". completeBaseName keeps inner dots, so "a.b.png" becomes "a.b".
    const QString base = QStringLiteral(":/") + info.path() + QLatin1Char('/') + info.completeBaseName();
    for (const char *suffix : {".svg", ".png", ".jpg"}) {
        const QString path = base + QLatin1String(suffix);
        if (QFileInfo::exists(path))
            return path;
    }
    // No match gives an empty string, which assetIcon turns into a null icon.
    return {};
}

QIcon assetIcon(const QString &name)
{
    const QString path = assetPath(name);
    if (path.isEmpty())
        return {};
    if (path.endsWith(QLatin1String(".svg")))
        return QIcon(new SvgAssetEngine(path));
    return QIcon(path);
}

QPixmap assetPixmap(const QString &name, const QSize &size, const QColor &tint, qreal dpr)
{
    // The icon is drawn at size and dpr first, and style::tinted then applies tint to the result.
    return style::tinted(assetIcon(name).pixmap(size, dpr), tint);
}

} // namespace vorlink
