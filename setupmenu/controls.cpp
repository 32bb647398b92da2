#include "controls.h"

#include "app.h"
#include "widgets.h"

#include <QFileInfo>
#include <QPainter>
#include <QStringList>

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::LoadFromFile(const QString& path)
{
    const QImage picture = plat::LoadPicture(path);
    SetPicture(picture, QFileInfo(path).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0);
}

void TImage::SetPicture(const QImage& picture, bool bitmap)
{
    picture_ = picture;
    bitmap_ = bitmap;
    keyed_ = bitmap && !picture.isNull() ? Keyed(picture) : QImage();
    update();
}

QRect TImage::PictureRect() const
{
    if (picture_.isNull()) return {};
    const int pw = picture_.width(), ph = picture_.height();
    const int cw = width(), ch = height();
    if (Proportional && (Stretch || pw > cw || ph > ch)) {
        // The side that limits the scale fills the control, the other keeps the ratio.
        if (qint64(cw) * ph <= qint64(ch) * pw)
            return QRect(0, 0, cw, int((qint64(ph) * cw + pw / 2) / pw));
        return QRect(0, 0, int((qint64(pw) * ch + ph / 2) / ph), ch);
    }
    if (Stretch) return rect();
    return QRect(0, 0, pw, ph);
}

void TImage::paintEvent(QPaintEvent*)
{
    if (picture_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(PictureRect(), Transparent && bitmap_ ? keyed_ : picture_);
}

// A transparent bitmap leaves out its background: every pixel of the colour of its
// bottom-left pixel, whether or not the file carries an alpha channel. Where that pixel
// is itself see-through, the picture's own alpha already says what is background.
QImage TImage::Keyed(const QImage& picture)
{
    const QRgb corner = picture.pixel(0, picture.height() - 1);
    if (qAlpha(corner) < 255) return picture;
    const QRgb background = corner & RGB_MASK;
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & RGB_MASK) == background) line[x] = 0;
    }
    return out;
}

TOpenDialog::TOpenDialog(QObject* parent) : QObject(parent) {}

namespace {
// "All File (*.*)|*.*" in Qt's form; "*.*" means every file, as it does on Windows.
QString QtFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i];
        const int paren = text.lastIndexOf(QLatin1String(" ("));
        if (paren >= 0 && text.endsWith(QLatin1Char(')'))) text = text.left(paren);
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        out << text + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out.join(QLatin1String(";;"));
}
} // namespace

bool TOpenDialog::Execute()
{
    plat::FileDialogRequest req;
    req.filter = QtFilter(Filter);
    req.fileName = FileName;
    req.mustExist = false; // a typed name is taken as it stands
    const QString chosen = plat::CurrentPresenter().OpenFile(req);
    if (chosen.isEmpty()) return false;
    FileName = chosen;
    return true;
}
