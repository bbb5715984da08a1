#pragma once

#include <QAbstractButton>
#include <QPointer>

class QHBoxLayout;

namespace wendlark {

class PreferencesStore;

// A button drawn only by its label, a row of the cards' own parts, without chrome or hover
// colours. A click anywhere in the padded row counts, on empty space too.
class FlatButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit FlatButton(QWidget *parent = nullptr);

    QHBoxLayout *row() const { return m_row; }
    // Adds a part of the label; it takes no clicks of its own.
    void addToRow(QWidget *part, int stretch = 0);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_row;
};

// The copy button of the cards: the symbol "square.on.square" alone.
FlatButton *makeCopyIconButton(PreferencesStore &preferences, QWidget *parent);

} // namespace wendlark
