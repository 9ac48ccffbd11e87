/*
 * Turns a text into a QR module matrix once per setText and paints it crisp at any widget size.
 * encode builds a one-pixel-per-module grayscale image with the quiet zone already added. render
 * scales that image by a whole factor, and paintEvent works in device pixels so that each module
 * lands on whole physical pixels.
 */
#include "qr_code_view.h"

#include <QPainter>

#include <qrencode.h>

#include <cmath>
#include <memory>

namespace vorlink {

QrCodeView::QrCodeView(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    setText(text);
}

void QrCodeView::setText(const QString &text)
{
    // The matrix is rebuilt on every text change and update() schedules a repaint; an empty or
    // unencodable text leaves a null matrix, and nothing is painted.
    m_text = text;
    m_matrix = encode(text);
    update();
}

QImage QrCodeView::encode(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets libqrencode choose the smallest version that fits. The unique_ptr frees the
    // code on every return path.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_L),
                                                          &QRcode_free);
    if (!code)
        return {};
    const int n = code->width;
    // For example, a width-21 code becomes a 29 by 29 image: 21 modules plus 4 white modules on
    // each side.
    const int side = n + 2 * kQuietZone;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < n; ++y) {
        uchar *line = image.scanLine(y + kQuietZone);
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1) // bit 0: a dark module
                line[x + kQuietZone] = 0;
    }
    return image;
}

QImage QrCodeView::render(int side) const
{
    if (m_matrix.isNull() || side <= 0)
        return {};
    // The factor is the whole number of pixels per module that fits. For example, side 200 with a
    // 29-module matrix gives 6, so the image is 174 pixels. When side is smaller than the matrix,
    // the factor is 1 and the image is larger than side.
    const int module = std::max(1, side / m_matrix.width());
    return m_matrix.scaled(m_matrix.width() * module, m_matrix.height() * module, Qt::IgnoreAspectRatio,
                           Qt::FastTransformation);
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    if (m_matrix.isNull())
        return;
    // Work in device pixels, so that every module covers whole pixels on any screen.
    const qreal dpr = devicePixelRatioF();
    const int side = int(std::floor(std::min(width(), height()) * dpr));
    QImage image = render(side);
    // The centring offset is floored in device pixels and only then divided by dpr, so the image
    // starts on a whole physical pixel.
    const int left = int(std::floor((width() * dpr - image.width()) / 2));
    const int top = int(std::floor((height() * dpr - image.height()) / 2));
    // Tagging the image with dpr makes the painter draw it at its logical size, one image pixel
    // per device pixel, with no resampling.
    image.setDevicePixelRatio(dpr);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QPointF(left / dpr, top / dpr), image);
}

} // namespace vorlink
