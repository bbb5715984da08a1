#pragma once

#include <QWidget>

class QLineEdit;

namespace wendlark {

class PreferencesStore;

// The help views' search field on its tinted strip: a magnifying glass and a borderless field.
// Every edit filters at once; Return does nothing of its own.
class CommandLineHelpSearchBar : public QWidget {
    Q_OBJECT

public:
    explicit CommandLineHelpSearchBar(const PreferencesStore &preferences, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }

signals:
    void queryChanged(const QString &query);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme();

    const PreferencesStore &m_preferences;
    QLineEdit *m_field;
};

} // namespace wendlark
