/*
 * Converts notes to and from the JSON text they are stored as. decodeList parses the array and
 * accepts it only when decodeNote accepts every element. The encode functions write the members by
 * hand in a fixed order, using json::quoted for strings and number for the date. Dates travel as
 * seconds from referenceDate and are clamped on the way in. Ids are checked by parseCanonicalId
 * and written upper case by canonicalText. legacyTitle and the view-mode pair serve older
 * single-text data and the stored view choice.
 */
#include "models/Note.h"

#include "protocol/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace wendlark {

namespace {

// Dates past about 30,000 years either side are clamped, so the milliseconds of a QDateTime
// never overflow while every note of such a list still loads.
constexpr double maxReferenceSeconds = 1e12;

// Separator_Space also covers no-break and other Unicode spaces.
bool isWhiteSpace(QChar c)
{
    // Spaces and tabs only: a carriage return or another line break counts as text here.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// An empty line is blank too, since all_of over no characters is true.
bool isBlankLine(const QString &line)
{
    return std::all_of(line.begin(), line.end(), isWhiteSpace);
}

// Counting grapheme clusters keeps a base letter and its combining marks together. A text shorter
// than count runs out of boundaries and is returned whole.
QString firstGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

// A missing member, or one of the wrong JSON type, refuses the element, and through decodeList the
// whole list.
std::optional<Note> decodeNote(const QJsonValue &element)
{
    if (!element.isObject())
        return std::nullopt;
    const QJsonObject object = element.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue title = object.value(QLatin1String("title"));
    const QJsonValue content = object.value(QLatin1String("content"));
    const QJsonValue updatedAt = object.value(QLatin1String("updatedAt"));
    if (!id.isString() || !title.isString() || !content.isString() || !updatedAt.isDouble())
        return std::nullopt;
    const auto uuid = Note::parseCanonicalId(id.toString());
    // NaN is refused here because std::clamp would pass it through unchanged into llround.
    if (!uuid || std::isnan(updatedAt.toDouble()))
        return std::nullopt;
    return Note{*uuid, title.toString(), content.toString(),
                Note::dateFromReference(updatedAt.toDouble())};
}

QByteArray number(double value)
{
    // Qt's JSON writer formats the double: 1.5 becomes "[1.5]", and mid strips the brackets to
    // leave "1.5".
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

QDateTime Note::referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

double Note::secondsSinceReference(const QDateTime &date)
{
    // Milliseconds become fractional seconds, so a date one day after the reference gives 86400.0.
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime Note::dateFromReference(double seconds)
{
    // 1e12 seconds is 1e15 milliseconds, far inside the qint64 range that addMSecs takes.
    const double clamped = std::clamp(seconds, -maxReferenceSeconds, maxReferenceSeconds);
    return referenceDate().addMSecs(std::llround(clamped * 1000.0));
}

std::optional<QUuid> Note::parseCanonicalId(const QString &text)
{
    // 36 is 32 hex digits plus 4 hyphens.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        const QChar c = text.at(i);
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                      || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                      || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        // Hyphens must stand exactly at positions 8, 13, 18 and 23, and every other place must be
        // a hex digit.
        if (hyphenPlace ? c != QLatin1Char('-') : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QString Note::canonicalText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QList<Note>> Note::decodeList(const QByteArray &jsonText)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(jsonText, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<Note> notes;
    for (const QJsonValue &element : document.array()) {
        auto note = decodeNote(element);
        // A single bad element fails the whole list.
        if (!note)
            return std::nullopt;
        notes.append(*note);
    }
    return notes;
}

QByteArray Note::encode(const Note &note)
{
    QByteArray out = "{\"id\":" + json::quoted(canonicalText(note.id));
    out += ",\"title\":" + json::quoted(note.title);
    out += ",\"content\":" + json::quoted(note.content);
    out += ",\"updatedAt\":" + number(secondsSinceReference(note.updatedAt)) + '}';
    return out;
}

QByteArray Note::encodeList(const QList<Note> &notes)
{
    QByteArray out = "[";
    for (const Note &note : notes) {
        // The size passes 1 once a note is written, so every note but the first gets a leading
        // comma; an empty list gives "[]".
        if (out.size() > 1)
            out += ',';
        out += encode(note);
    }
    return out + ']';
}

std::optional<QString> Note::legacyTitle(const QString &legacyText)
{
    // Text made only of whitespace, line breaks included, has no title.
    if (legacyText.trimmed().isEmpty())
        return std::nullopt;
    const QStringList lines = legacyText.split(QLatin1Char('\n'));
    // The split is on \n alone, so a \r stays at the end of the line it ends and makes that line
    // non-blank.
    const auto source = std::find_if_not(lines.begin(), lines.end(), isBlankLine);
    return firstGraphemes(source == lines.end() ? QStringLiteral("Untitled") : *source,
                          legacyTitleLength);
}

QString rawValue(NotesViewMode mode)
{
    return mode == NotesViewMode::grid ? QStringLiteral("grid") : QStringLiteral("list");
}

NotesViewMode notesViewModeFromRaw(const QString &raw)
{
    return raw == QLatin1String("grid") ? NotesViewMode::grid : NotesViewMode::list;
}

} // namespace wendlark
