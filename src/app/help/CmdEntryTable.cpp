/*
 * Reads the help table, a Markdown file compiled into Qt resources, and turns its rows into
 * CmdEntry values. load reads the file, decodes it as UTF-8 and passes the text to parse, which
 * cuts it into lines and lets parseLine keep the table rows. allCmds runs this once on the bundled
 * path, and filter searches the result. resourcePath registers the resources before it builds any
 * ":/" path, so it must run before the file is opened.
 */
#include "help/CmdEntryTable.h"

#include <QFile>
#include <QStringDecoder>

// Q_INIT_RESOURCE declares a function of the global namespace, so it is called from here. The
// library is static: nothing would pull the compiled table into an executable without this call.
static void initHelpResources()
{
    Q_INIT_RESOURCE(help);
}

namespace wendlark::CmdEntryTable {

namespace {

bool isLineBreak(QChar c)
{
    // A CR LF pair ends the line at CR and leaves an empty line before LF, which parseLine drops
    // because it does not start with "|".
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
    }
}

// Tabs and every Unicode space separator, the no-break space included.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QStringView trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Both ends are trimmed with isBlank, so a row indented with no-break spaces or tabs is still
    // recognised.
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

void parseLine(QStringView raw, QList<CmdEntry> &into)
{
    const QStringView line = trimmed(raw);
    if (!line.startsWith(QLatin1Char('|')) || line.contains(u"---") || line.contains(u"Command"))
        return;
    QList<QStringView> cells;
    // Empty pieces are dropped, both the ones outside the outer bars and any blank cell, so cells
    // counts only non-empty cells: "| ls | -l | list |" gives three.
    for (QStringView piece : line.tokenize(QLatin1Char('|'))) {
        piece = trimmed(piece);
        if (!piece.isEmpty())
            cells.append(piece);
    }
    if (cells.size() >= 3)
        into.append(CmdEntry::make(cells[0].toString(), cells[1].toString(), cells[2].toString()));
}

} // namespace

QString resourcePath(const QString &name, const QString &type, const QString &subfolder)
{
    // A function-local static runs initHelpResources only on the first call, and C++ initialises
    // it once even when first calls happen at the same time.
    static const bool registered = [] {
        initHelpResources();
        return true;
    }();
    Q_UNUSED(registered);
    QString path = QStringLiteral(":/");
    if (!subfolder.isEmpty())
        path += subfolder + QLatin1Char('/');
    // For example, ("command-lines", "md", "Metadata") gives ":/Metadata/command-lines.md".
    return path + name + QLatin1Char('.') + type;
}

QString bundledTablePath()
{
    return resourcePath(QStringLiteral("command-lines"), QStringLiteral("md"),
                        QStringLiteral("Metadata"));
}

QList<CmdEntry> parse(QStringView text)
{
    QList<CmdEntry> entries;
    qsizetype start = 0;
    // The loop runs one step past the end so the last line, which has no break after it, is parsed
    // too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text[i])) {
            parseLine(text.sliced(start, i - start), entries);
            start = i + 1;
        }
    }
    return entries;
}

QList<CmdEntry> load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // A read error after a partial read returns nothing rather than a cut-off table.
    if (file.error() != QFileDevice::NoError)
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // A single invalid byte empties the whole result.
    if (decoder.hasError())
        return {};
    return parse(text);
}

QList<CmdEntry> filter(const QList<CmdEntry> &entries, const QString &query)
{
    if (query.isEmpty())
        return entries;
    const QString needle = query.toLower();
    QList<CmdEntry> kept;
    for (const CmdEntry &entry : entries) {
        if (entry.cmd.toLower().contains(needle) || entry.desc.toLower().contains(needle))
            kept.append(entry);
    }
    return kept;
}

const QList<CmdEntry> &allCmds()
{
    // A function-local static, so the ids made by CmdEntry::make stay fixed for the life of the
    // process. A failed load stays empty until the process exits.
    static const QList<CmdEntry> entries = load(bundledTablePath());
    return entries;
}

} // namespace wendlark::CmdEntryTable
