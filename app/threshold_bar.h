#pragma once
// A threshold bar: the vertical scroll bar that sets one grey level's start.
// The styles draw no focus on scroll bars, so a bar reached by Tab would move
// under the arrow keys with nothing to tell which one; this bar frames its
// thumb with the style's focus frame while it has the focus.

#include <QRect>
#include <QScrollBar>

class ThresholdBar : public QScrollBar {
    Q_OBJECT
public:
    explicit ThresholdBar(QWidget* parent = nullptr);

    // Where the thumb is drawn, in the bar's coordinates.
    QRect thumbRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
