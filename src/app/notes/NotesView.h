#pragma once

#include <QPointer>
#include <QWidget>

namespace wendlark {

class LarkState;

// The compact notes section. This build shows its frame only: notes come later.
class NotesView : public QWidget {
    Q_OBJECT

public:
    NotesView(LarkState *state, bool showsTrigger, QWidget *parent = nullptr);

private:
    QPointer<LarkState> m_state;
};

// The notes tab's content. This build shows its frame only.
class NotesTabFullView : public QWidget {
    Q_OBJECT

public:
    explicit NotesTabFullView(LarkState *state, QWidget *parent = nullptr);

private:
    QPointer<LarkState> m_state;
};

} // namespace wendlark
