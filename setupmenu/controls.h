// The form library's picture control and open-file dialog, as the menu uses them.
#pragma once
#include <QImage>
#include <QObject>
#include <QString>
#include <QWidget>

// A picture on the form. Stretch fills the control; with Proportional the picture keeps
// its proportions (scaled to fit with Stretch, only shrunk without). Transparent leaves a
// bitmap's background (the colour of its bottom-left pixel) unpainted.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    bool Stretch = false;
    bool Proportional = false;
    bool Transparent = false;

    // By the file name's extension; throws plat::Error when it cannot be loaded,
    // and then keeps the picture it had.
    void LoadFromFile(const QString& path);
    void SetPicture(const QImage& picture, bool bitmap = false);
    const QImage& Picture() const { return picture_; }
    // Where the picture is drawn in the control.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    static QImage Keyed(const QImage& picture);
    QImage picture_;
    QImage keyed_; // a bitmap's picture without its background
    bool bitmap_ = false;
};

// The open-file dialog: FileName preselects the file and holds the one chosen last;
// Filter is written as "text|patterns|text|patterns".
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* parent = nullptr);

    QString FileName;
    QString Filter;

    // False when cancelled; FileName is then unchanged.
    bool Execute();
};
