// A label that draws its caption as a link and opens its target on a left press.
#include "app/HyperlinkLabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace luckycode {

// QLabel holds the caption and paintEvent reads it back; the mouse handlers change the hover and
// visited flags and schedule a repaint.
HyperlinkLabel::HyperlinkLabel(const QString& caption, const QString& target,
                               const HyperlinkColours& colours, QWidget* parent)
    : QLabel(caption, parent), m_target(target), m_colours(colours) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QColor HyperlinkLabel::CaptionColour() const {
    // Hover wins over visited, so an opened link still reacts to the pointer.
    if (m_hovered) return m_colours.hover;
    return m_visited ? m_colours.visited : m_colours.normal;
}

// QLabel's own painting is not called, so an alignment set on the label has no effect.
void HyperlinkLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_colours.background.isValid()) painter.fillRect(rect(), m_colours.background);
    painter.setFont(font());
    painter.setPen(CaptionColour());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void HyperlinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    event->accept();
    if (!m_target.isEmpty()) {
        if (QDesktopServices::openUrl(QUrl(m_target))) {
            m_visited = true;
            update();
        } else {
            emit openFailed();
        }
    }
    emit pressed();
}

void HyperlinkLabel::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QLabel::enterEvent(event);
}

void HyperlinkLabel::leaveEvent(QEvent* event) {
    // CaptionColour now falls back to visited or normal.
    m_hovered = false;
    update();
    QLabel::leaveEvent(event);
}

}  // namespace luckycode
