#pragma once

#include "base/LarkStateTypes.h"

#include <QString>
#include <QUuid>

#include <optional>

class QFont;

// The rules that the top bar's tab buttons and the sidebar's session rows share word for word:
// what closing asks, how a new name is cleaned, how titles are cut, and
// the text a dragged tab carries.
namespace wendlark::TabRules {

QString closeConfirmationTitle();
// `program`: what runs in the tab as the daemon names it; empty when not known.
QString closeConfirmationMessage(const QString &fullTitle, SessionStatus storedStatus,
                                 const QString &program = QString());

// Tabs and every Unicode space come off both ends (SpaceTrim; line breaks stay); nothing left
// means no rename.
std::optional<QString> renamedTitle(const QString &typed);

// The top bar's cut: titles longer than `maxCharacters` user-perceived characters keep the first
// maxCharacters - 1 and end in "…". Characters are grapheme clusters, so an emoji sequence or a
// letter with its combining marks is never split.
QString truncatedByCharacters(const QString &title, int maxCharacters);
int characterCount(const QString &title);

// The sidebar's cut: the title on one line, ended with "…" where it is wider than `width`,
// never inside a character.
QString truncatedToWidth(const QString &title, const QFont &font, int width);

// A dragged tab carries its session id as the UUID's upper-case text.
QString dragText(const QUuid &sessionID);
std::optional<QUuid> parseDragText(const QString &text);

} // namespace wendlark::TabRules
