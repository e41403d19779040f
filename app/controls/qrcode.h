#pragma once
// QrCode: an item that draws the QR code of its text (libqrencode, its defaults: level L,
// 8-bit mode, smallest version) in dark modules filling the item.

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QrCode : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)

  public:
    explicit QrCode(QQuickItem* parent = nullptr);
    QString text() const { return text_; }
    void setText(const QString& text);
    QColor color() const { return color_; }
    void setColor(const QColor& c);
    int modules() const { return width_; }
    void paint(QPainter* painter) override;

    // The module matrix of a text: width x width booleans, row by row; empty when it can't encode.
    static std::vector<bool> encode(const QString& text, int* width);

  signals:
    void textChanged();
    void colorChanged();

  private:
    QString text_;
    QColor color_{Qt::black};
    std::vector<bool> bits_;
    int width_ = 0;
};
