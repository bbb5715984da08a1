#pragma once

#include "style/TimingCurve.h"
#include "views/tabs/TabButtonBase.h"

namespace wendlark {

// The strip's tab of the notes: "My Notes" with the note symbol; its close mark is always there
// and closes without a question.
class NotesTabButton : public TabButtonBase {
    Q_OBJECT

public:
    static constexpr int fadeMs = TimingCurve::hoverFadeMs;

    explicit NotesTabButton(QWidget *parent = nullptr);

    bool isActive() const { return m_isActive; }
    void setActive(bool active);
    QString displayedTitle() const override;

signals:
    void onSelect();
    void onClose();

protected:
    QSizeF leadingSize() const override;
    void paintLeading(QPainter &painter, const QRectF &rect, const LarkTheme &theme) override;
    const QFont &titleFont() const override;
    QColor titleColor(const LarkTheme &theme) const override;
    bool looksActive() const override { return m_isActive; }
    void bodyClicked() override { emit onSelect(); }
    void closeMarkClicked() override { emit onClose(); }

private:
    bool m_isActive = false;
};

} // namespace wendlark
