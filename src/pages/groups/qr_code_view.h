#pragma once
// A QR code drawn crisp at any size: libqrencode encodes the text (automatic version, error
// correction level L) into one pixel per module with a quiet zone of four modules, and painting
// scales that matrix by a whole number of device pixels per module, without smoothing, centred.
// Thread: UI thread.

#include <QImage>
#include <QWidget>

namespace vorlink {

class QrCodeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kQuietZone = 4;

    explicit QrCodeView(const QString &text = QString(), QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // The modules, one pixel each, quiet zone included (black on white); null when the text
    // cannot be encoded.
    const QImage &matrix() const { return m_matrix; }
    // The code scaled to fit a square of `side` pixels, a whole number of pixels per module.
    QImage render(int side) const;

    // One pixel per module, quiet zone included; null on failure.
    static QImage encode(const QString &text);

    QSize sizeHint() const override { return QSize(180, 180); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QImage m_matrix;
};

} // namespace vorlink
