#pragma once
// Texts that can be wider than their place: the caption of a group box that
// names a file, and the status bar's panels. The text itself never changes;
// what does not fit is shortened on screen and shown whole as a tooltip.

#include <QFontMetrics>
#include <QLabel>
#include <QString>

#include "app/group_box.h"

// `name` + " " + `detail` as drawn in `room` pixels: where it is wider, the
// name gives way in its middle, its folders before its file name, so that the
// file name and the detail (a picture's size, an icon entry) stay readable.
QString fitCaption(const QString& name, const QString& detail, const QFontMetrics& metrics, int room);

// `text` as drawn in `room` pixels: where it is wider, what stands between
// its first `head` and its last `tail` characters gives way in its middle, so
// that both ends stay readable; where even they do not fit, the whole text
// gives way in its middle.
QString fitPanelText(const QString& text, qsizetype head, qsizetype tail, const QFontMetrics& metrics,
                     int room);

// `text` as a tooltip that shows it literally: a file name such as "<b>.png"
// is not taken for markup.
QString plainToolTip(const QString& text);

// A group box whose caption names a file and a detail.
class CaptionBox : public GroupBox {
    Q_OBJECT
public:
    explicit CaptionBox(QWidget* parent = nullptr);

    // The caption becomes `name` + " " + `detail` (title() holds it in Qt's
    // mnemonic form, "&" doubled); the tooltip holds it while the box draws
    // it shortened.
    void setCaption(const QString& name, const QString& detail);
    QString caption() const;
    // The caption as drawn, and the width that the style leaves for it.
    QString shownCaption() const;
    int captionRoom() const;
    // Where the caption is drawn.
    QRect captionRect() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    QString name_;
    QString detail_;
    QString shown_;
};

// A panel of the status bar: a sunken frame around one line of text. text()
// holds the text whole; where it is wider than the panel, it is drawn
// shortened in its middle (fitPanelText) and shown whole as the tooltip.
class StatusPanel : public QLabel {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget* parent = nullptr);

    // `head` and `tail` characters at the ends of `text` stay whole where they fit.
    void setPanelText(const QString& text, qsizetype head = 0, qsizetype tail = 0);
    // The text as drawn.
    QString shownText() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    qsizetype head_ = 0;
    qsizetype tail_ = 0;
    QString shown_;
};

// The width a status panel has for its text.
int panelRoom(const QLabel* panel);
