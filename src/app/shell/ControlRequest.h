#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace wendlark {

// What a start asks of the running instance, carried over the instance socket as one line of
// JSON, and the rules a request must pass before it is sent, so a script learns of a bad
// directory or argument from its own start with status 2, never from a tab.
struct ControlRequest {
    enum class Kind { show, hide, toggle, newTab, selectTab, listTabs };

    Kind kind = Kind::show;
    // newTab: the directory the tab starts in (absolute; empty for the usual one), its title
    // (empty for the usual one) and the command typed into its shell (none for a bare shell).
    QString directory;
    QString title;
    QStringList command;
    // selectTab: a tab's number from 1 in tab order, or its id.
    QString tab;
    // listTabs: JSON instead of lines.
    bool json = false;

    // One line without its line feed.
    QByteArray encode() const;
    // None for anything that is no request of ours.
    static std::optional<ControlRequest> decode(const QByteArray &line);

    // Each argument single-quoted as a stored directory is, joined by spaces and ended by a line
    // feed: the shell runs that one command and nothing else. Empty when an argument holds
    // control bytes (which no quoting makes safe to type).
    static QByteArray typedLine(const QStringList &command);
    // Why `directory` (absolute) cannot be a new tab's: empty when it can.
    static QString directoryRefusal(const QString &directory);

    friend bool operator==(const ControlRequest &, const ControlRequest &) = default;
};

// The running instance's answer: done or not, why not, and what to print.
struct ControlAnswer {
    bool ok = true;
    QString error;
    QString output;

    QByteArray encode() const;
    static std::optional<ControlAnswer> decode(const QByteArray &line);
};

} // namespace wendlark
