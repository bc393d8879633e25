#include "app/group_box.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionGroupBox>

QRect GroupBox::labelRect(const QString& caption) const
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    option.text = caption;
    // Set in from the corner, so that the line shows on both sides of it.
    const int indent = fontMetrics().horizontalAdvance(u'x');
    return style()
        ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this)
        .translated(indent, 0);
}

void GroupBox::paintEvent(QPaintEvent*)
{
    paintBox(title());
}

void GroupBox::paintBox(const QString& caption)
{
    QPainter painter(this);
    const QRect label = labelRect(caption);
    const int line = fontMetrics().height() / 2;
    // An etched line: a shadow and a light line beside it.
    qDrawShadeRect(&painter, QRect(0, line, width(), height() - line), palette(), true, 1, 0);
    if (caption.isEmpty()) return;
    painter.fillRect(label, palette().brush(backgroundRole()));
    style()->drawItemText(&painter, label, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(),
                          caption, QPalette::WindowText);
}
