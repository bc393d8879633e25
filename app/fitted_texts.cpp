#include "app/fitted_texts.h"

#include <QHelpEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

namespace {
// The file-name part follows the last "/", "\" or ":", as everywhere in the program.
qsizetype fileNameStart(const QString& name)
{
    for (qsizetype i = name.size(); i > 0; --i) {
        const QChar c = name[i - 1];
        if (c == u'/' || c == u'\\' || c == u':') return i;
    }
    return 0;
}

// A group box caption is drawn with mnemonics; a file name's "&" must show as
// itself and grab no shortcut.
QString literal(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}
}  // namespace

QString fitCaption(const QString& name, const QString& detail, const QFontMetrics& metrics, int room)
{
    const QString whole = name + u' ' + detail;
    if (metrics.horizontalAdvance(whole) <= room) return whole;
    const QString tail = u' ' + detail;
    const int nameRoom = room - metrics.horizontalAdvance(tail);
    const qsizetype cut = fileNameStart(name);
    const QString fileName = name.mid(cut);
    const int ellipsis = metrics.horizontalAdvance(QChar(0x2026));
    // Widths of parts need not add up exactly (kerning), so the folders' room
    // shrinks until the whole fits.
    for (int folderRoom = nameRoom - metrics.horizontalAdvance(fileName); cut > 0 && folderRoom >= ellipsis;
         --folderRoom) {
        const QString shown =
            metrics.elidedText(name.left(cut), Qt::ElideMiddle, folderRoom) + fileName + tail;
        if (metrics.horizontalAdvance(shown) <= room) return shown;
    }
    for (int rest = nameRoom; rest > 0; --rest) {
        const QString shown = metrics.elidedText(name, Qt::ElideMiddle, rest) + tail;
        if (metrics.horizontalAdvance(shown) <= room) return shown;
    }
    return metrics.elidedText(whole, Qt::ElideRight, room);
}

QString fitPanelText(const QString& text, qsizetype head, qsizetype tail, const QFontMetrics& metrics,
                     int room)
{
    if (metrics.horizontalAdvance(text) <= room) return text;
    head = std::clamp<qsizetype>(head, 0, text.size());
    tail = std::clamp<qsizetype>(tail, 0, text.size() - head);
    const QString start = text.left(head);
    const QString end = text.right(tail);
    const QString middle = text.mid(head, text.size() - head - tail);
    const int ellipsis = metrics.horizontalAdvance(QChar(0x2026));
    // Widths of parts need not add up exactly (kerning), so the middle's room
    // shrinks until the whole fits.
    for (int rest = room - metrics.horizontalAdvance(start + end); head + tail > 0 && rest >= ellipsis;
         --rest) {
        const QString shown = start + metrics.elidedText(middle, Qt::ElideMiddle, rest) + end;
        if (metrics.horizontalAdvance(shown) <= room) return shown;
    }
    for (int rest = room; rest >= ellipsis; --rest) {
        const QString shown = metrics.elidedText(text, Qt::ElideMiddle, rest);
        if (metrics.horizontalAdvance(shown) <= room) return shown;
    }
    return {};
}

QString plainToolTip(const QString& text)
{
    if (text.isEmpty()) return {};
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

CaptionBox::CaptionBox(QWidget* parent) : GroupBox(parent) {}

void CaptionBox::setCaption(const QString& name, const QString& detail)
{
    name_ = name;
    detail_ = detail;
    setTitle(literal(name + u' ' + detail));
    refresh();
}

QString CaptionBox::caption() const
{
    return name_.isEmpty() && detail_.isEmpty() ? QString() : name_ + u' ' + detail_;
}

QString CaptionBox::shownCaption() const
{
    return shown_;
}

int CaptionBox::captionRoom() const
{
    // The label of a one-letter caption shows how far the caption is set
    // in and what the label adds to the text's width; the caption keeps the
    // same distance from the right edge as from the left.
    const QString x = QStringLiteral("x");
    const QRect label = labelRect(x);
    return width() - 2 * label.left() - (label.width() - fontMetrics().horizontalAdvance(x));
}

QRect CaptionBox::captionRect() const
{
    return labelRect(literal(shown_));
}

bool CaptionBox::event(QEvent* event)
{
    // The tooltip belongs to the caption; over the rest of the box, and over
    // the picture inside it, it would stand in the way.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QRect caption = captionRect();
        if (toolTip().isEmpty() || !caption.contains(help->pos())) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), toolTip(), this, caption);
        }
        return true;
    }
    return GroupBox::event(event);
}

void CaptionBox::refresh()
{
    const QString whole = caption();
    if (whole.isEmpty()) {
        shown_.clear();
        setToolTip({});
        return;
    }
    shown_ = fitCaption(name_, detail_, fontMetrics(), captionRoom());
    setToolTip(shown_ == whole ? QString() : plainToolTip(whole));
    update();
}

void CaptionBox::paintEvent(QPaintEvent*)
{
    paintBox(literal(shown_));
}

void CaptionBox::changeEvent(QEvent* event)
{
    GroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) refresh();
}

void CaptionBox::resizeEvent(QResizeEvent* event)
{
    GroupBox::resizeEvent(event);
    refresh();
}

int panelRoom(const QLabel* panel)
{
    // A label sets its text in from the frame by its indent on the aligned side.
    const int indent = panel->indent() >= 0      ? panel->indent()
                       : panel->frameWidth() > 0 ? panel->fontMetrics().horizontalAdvance(u'x') / 2
                                                 : 0;
    return panel->contentsRect().width() - 2 * panel->margin() - indent;
}

StatusPanel::StatusPanel(QWidget* parent) : QLabel(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setTextFormat(Qt::PlainText);
}

void StatusPanel::setPanelText(const QString& text, qsizetype head, qsizetype tail)
{
    head_ = head;
    tail_ = tail;
    setText(text);
    refresh();
}

void StatusPanel::refresh()
{
    shown_ = fitPanelText(text(), head_, tail_, fontMetrics(), panelRoom(this));
    setToolTip(shown_ == text() ? QString() : plainToolTip(text()));
    update();
}

void StatusPanel::paintEvent(QPaintEvent*)
{
    // As QLabel draws plain text, but the shortened form of it.
    QPainter painter(this);
    drawFrame(&painter);
    const int room = panelRoom(this);
    QRect textRect = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    textRect.setLeft(textRect.right() + 1 - room);
    style()->drawItemText(&painter, textRect, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown_, foregroundRole());
}

void StatusPanel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) refresh();
}

void StatusPanel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refresh();
}
