// A label that draws its caption as a link and opens its target on a left press.
#pragma once

#include <QColor>
#include <QLabel>

namespace luckycode {

struct HyperlinkColours {
    QColor normal;
    QColor visited;
    QColor hover;
    QColor background;  // invalid: the container shows through
};

// Draws its caption on one line, centred both ways, in the hover colour while the pointer is
// over it. A left press emits pressed(); with a target it also opens the target with
// QDesktopServices::openUrl and, when that succeeds, draws the caption in the visited colour,
// else emits openFailed().
class HyperlinkLabel : public QLabel {
    Q_OBJECT
public:
    HyperlinkLabel(const QString& caption, const QString& target, const HyperlinkColours& colours,
                   QWidget* parent = nullptr);

    QString Target() const { return m_target; }
    bool Visited() const { return m_visited; }
    // The colour the caption is drawn in at this moment: hover, visited or normal.
    QColor CaptionColour() const;

signals:
    void pressed();
    void openFailed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_target;
    HyperlinkColours m_colours;
    bool m_visited = false;
    bool m_hovered = false;
};

}  // namespace luckycode
