#pragma once
// A group box as the layout expects it: its frame line runs through the middle
// of its caption, which stands on the line with the background behind it. The
// controls inside are laid out 16 pixels down, below the caption; a style that
// sets the caption above the line would draw the line under them.

#include <QGroupBox>

class GroupBox : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Draws the frame and `caption` (in mnemonic form, as title() holds it).
    void paintBox(const QString& caption);
    // Where `caption` is drawn.
    QRect labelRect(const QString& caption) const;
};
