#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace wendlark {

class LarkState;

// The about card of the settings footer: logo, name and running version, who makes it, the state
// of the release check with its action, and the support link. Fixed width, as tall as its content,
// following the appearance. Links to the product web service appear only while one is configured;
// without one it says that updates are not checked.
class AboutView : public QWidget {
    Q_OBJECT

public:
    static constexpr int cardWidth = 340;

    // `onDismiss` is kept for the presenter; the popover closes itself.
    AboutView(LarkState &state, std::function<void()> onDismiss, QWidget *parent = nullptr);

    // The addresses the links open, from the configured service; none without one.
    std::optional<QUrl> homeURL() const;
    std::optional<QUrl> supportURL() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme();
    void rebuildUpdateArea();
    QLabel *addLabel(QLayout *layout, const QString &name, const QString &text);

    LarkState &m_state;
    std::function<void()> m_onDismiss;
    QLabel *m_name = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_tagline = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_updatesTitle = nullptr;
    QWidget *m_updateArea = nullptr;
    QVBoxLayout *m_updateLayout = nullptr;
};

} // namespace wendlark
