/*
 * Builds the tab text that the top bar and sidebar share: the close-confirmation wording, a
 * cleaned-up typed name, titles cut to a number of characters or to a pixel width, and the string
 * form of a dragged session id. Both cuts take their cut points from characterEnds, so a title is
 * only ever cut at a grapheme-cluster boundary. The functions keep no state and can be called in
 * any order.
 */
#include "views/tabs/TabRules.h"

#include "base/SpaceTrim.h"

#include <QFontMetrics>
#include <QTextBoundaryFinder>

namespace wendlark::TabRules {

namespace {

// Positions in `title` where each grapheme cluster ends, in order.
QList<qsizetype> characterEnds(const QString &title)
{
    QList<qsizetype> ends;
    // Each boundary after position 0 is a cluster end. For "e" plus a combining acute accent, then
    // "x", the ends are 2 and 3. An empty title yields an empty list, because toNextBoundary
    // returns -1 once no boundary is left.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
    finder.toStart();
    while (finder.toNextBoundary() > 0)
        ends.append(finder.position());
    return ends;
}

} // namespace

QString closeConfirmationTitle()
{
    return QStringLiteral("Close Tab?");
}

QString closeConfirmationMessage(const QString &fullTitle, SessionStatus storedStatus,
                                 const QString &program)
{
    const QString quotedTitle = QLatin1Char('"') + fullTitle + QLatin1Char('"');
    if (!program.isEmpty()) {
        // The program is named twice through %2. For title build and program make this gives:
        // "build" is still running make. Closing it will end make.
        return storedStatus == SessionStatus::attn
                 ? QStringLiteral("%1 is waiting on you in %2. Closing it will end %2 without saving.")
                       .arg(quotedTitle, program)
                 : QStringLiteral("%1 is still running %2. Closing it will end %2.")
                       .arg(quotedTitle, program);
    }
    // With no program known, the message speaks of "the process" and only the tail changes with
    // the status.
    const QString tail =
        storedStatus == SessionStatus::attn
            ? QStringLiteral(" is waiting on you. Closing it will end the process without saving.")
            : QStringLiteral(" has a process still running. Closing it will end the process.");
    return QLatin1Char('"') + fullTitle + QLatin1Char('"') + tail;
}

std::optional<QString> renamedTitle(const QString &typed)
{
    // Text that is all whitespace trims to empty, and the rename is then refused with nullopt.
    QString name = SpaceTrim::trimmed(typed);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

int characterCount(const QString &title)
{
    return int(characterEnds(title).size());
}

QString truncatedByCharacters(const QString &title, int maxCharacters)
{
    const QList<qsizetype> ends = characterEnds(title);
    // A zero or negative limit leaves the title whole, as does a title already within the limit.
    if (ends.size() <= maxCharacters || maxCharacters < 1)
        return title;
    // ends[max-2] is the end of character max-1. For "abcdef" with max 4, keep is ends[2] = 3,
    // giving "abc…" (four characters). With max 1, keep is 0 and only "…" remains.
    const qsizetype keep = maxCharacters >= 2 ? ends.at(maxCharacters - 2) : 0;
    return title.left(keep) + QChar(0x2026);
}

QString truncatedToWidth(const QString &title, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(title) <= width)
        return title;
    const QString ellipsis(QChar(0x2026));
    // Room can be negative in a very narrow column. The loop then keeps nothing and the result is
    // the ellipsis alone.
    const int room = width - metrics.horizontalAdvance(ellipsis);
    // Keep the longest run of whole characters that fits beside the ellipsis.
    qsizetype keep = 0;
    for (qsizetype end : characterEnds(title)) {
        // The whole prefix is measured each time, rather than adding up the widths of single
        // characters.
        if (metrics.horizontalAdvance(title.left(end)) > room)
            break;
        keep = end;
    }
    return title.left(keep) + ellipsis;
}

QString dragText(const QUuid &sessionID)
{
    // This gives the 36-character form without braces, for example
    // "1B4E28BA-2FA1-11D2-883F-0016D3CCA427".
    return sessionID.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseDragText(const QString &text)
{
    // Only the bare 36-character form: QUuid alone also takes braces and ignores what follows.
    if (text.size() != 36)
        return std::nullopt;
    // Text that does not parse comes back as a null UUID and is rejected here.
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        return std::nullopt;
    return id;
}

} // namespace wendlark::TabRules
