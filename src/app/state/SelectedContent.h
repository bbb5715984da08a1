#pragma once

#include <QMetaType>
#include <QUuid>

namespace wendlark {

// The one thing the panel's content shows: a terminal tab (by its id), the notes tab or the help
// tab. A value, so "two tabs active" cannot be written.
class SelectedContent {
public:
    enum class Kind { terminal, notes, help };

    // Nothing selected yet: a terminal tab with no id, as before the first tab exists.
    SelectedContent() = default;
    static SelectedContent terminal(const QUuid &id) { return SelectedContent(Kind::terminal, id); }
    static SelectedContent notes() { return SelectedContent(Kind::notes, {}); }
    static SelectedContent help() { return SelectedContent(Kind::help, {}); }

    Kind kind() const { return m_kind; }
    bool isTerminal() const { return m_kind == Kind::terminal && !m_id.isNull(); }
    bool isNotes() const { return m_kind == Kind::notes; }
    bool isHelp() const { return m_kind == Kind::help; }
    // The terminal tab's id; null unless a terminal tab is selected.
    QUuid sessionID() const { return m_id; }

    friend bool operator==(const SelectedContent &, const SelectedContent &) = default;

private:
    SelectedContent(Kind kind, const QUuid &id) : m_kind(kind), m_id(id) {}

    Kind m_kind = Kind::terminal;
    QUuid m_id;
};

} // namespace wendlark

Q_DECLARE_METATYPE(wendlark::SelectedContent)
