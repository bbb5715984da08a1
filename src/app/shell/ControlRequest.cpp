/*
 * Turns control requests and answers into one line of compact JSON and back again, using kindNames
 * as the one table between request kinds and their names on the wire. Decoding refuses text that
 * is not a JSON object. It also refuses a request with an unknown name or a command element that
 * is not a string, and an answer whose "ok" is not a boolean. Any other field that is missing
 * comes back empty or false. typedLine and directoryRefusal both rely on ShellLine::shellQuoted to
 * decide what may be typed into a shell.
 */
#include "shell/ControlRequest.h"

#include "models/ShellLine.h"
#include "models/TerminalSession.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <utility>

namespace wendlark {

namespace {

using namespace Qt::StringLiterals;

constexpr std::array<std::pair<ControlRequest::Kind, const char *>, 6> kindNames{{
    {ControlRequest::Kind::show, "show"},
    {ControlRequest::Kind::hide, "hide"},
    {ControlRequest::Kind::toggle, "toggle"},
    {ControlRequest::Kind::newTab, "new-tab"},
    {ControlRequest::Kind::selectTab, "select-tab"},
    {ControlRequest::Kind::listTabs, "list-tabs"},
}};

// A parse error, or valid JSON that is not an object, such as an array, gives no object.
std::optional<QJsonObject> objectOf(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QByteArray lineOf(const QJsonObject &object)
{
    // The compact form has no line breaks inside it, so each message takes exactly one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray ControlRequest::encode() const
{
    QJsonObject object;
    // A kind that is not in the table writes no "request" field, and decode would refuse the
    // result.
    for (const auto &[known, name] : kindNames) {
        if (known == kind)
            object.insert("request"_L1, QLatin1String(name));
    }
    // Empty fields are left out; decode reads a missing field as empty, so the round trip keeps
    // them equal.
    if (!directory.isEmpty())
        object.insert("directory"_L1, directory);
    if (!title.isEmpty())
        object.insert("title"_L1, title);
    if (!command.isEmpty())
        object.insert("command"_L1, QJsonArray::fromStringList(command));
    if (!tab.isEmpty())
        object.insert("tab"_L1, tab);
    if (json)
        object.insert("json"_L1, true);
    return lineOf(object);
}

std::optional<ControlRequest> ControlRequest::decode(const QByteArray &line)
{
    const std::optional<QJsonObject> object = objectOf(line);
    if (!object)
        return std::nullopt;
    ControlRequest request;
    // toString gives an empty string for a missing or non-string value, which matches no name.
    const QString name = object->value("request"_L1).toString();
    bool known = false;
    for (const auto &[kind, text] : kindNames) {
        if (name == QLatin1String(text)) {
            request.kind = kind;
            known = true;
        }
    }
    if (!known)
        return std::nullopt;
    request.directory = object->value("directory"_L1).toString();
    request.title = object->value("title"_L1).toString();
    // A missing "command" reads as an empty array, giving an empty command.
    for (const QJsonValue &argument : object->value("command"_L1).toArray()) {
        if (!argument.isString())
            return std::nullopt;
        request.command.append(argument.toString());
    }
    request.tab = object->value("tab"_L1).toString();
    request.json = object->value("json"_L1).toBool();
    return request;
}

// Quotes each argument, joins them with spaces and adds a line feed. If any argument cannot be
// quoted, the whole result is an empty byte array, so nothing gets typed.
QByteArray ControlRequest::typedLine(const QStringList &command)
{
    QStringList words;
    for (const QString &argument : command) {
        const std::optional<QString> quoted = ShellLine::shellQuoted(argument);
        if (!quoted)
            return {};
        words.append(*quoted);
    }
    return (words.join(u' ') + u'\n').toUtf8();
}

QString ControlRequest::directoryRefusal(const QString &directory)
{
    // The rule of a restored directory: a name that cannot be typed safely is refused whole.
    if (!ShellLine::shellQuoted(directory))
        return u"the directory name has control characters in it"_s;
    // Existence and type are checked against the file system at the moment of the call.
    const QFileInfo info(directory);
    if (!info.exists())
        return u"no such directory: %1"_s.arg(directory);
    if (!info.isDir())
        return u"not a directory: %1"_s.arg(directory);
    return {};
}

QByteArray ControlAnswer::encode() const
{
    // "ok" is always written; the error and output are written only when they are non-empty.
    QJsonObject object{{"ok"_L1, ok}};
    if (!error.isEmpty())
        object.insert("error"_L1, error);
    if (!output.isEmpty())
        object.insert("output"_L1, output);
    return lineOf(object);
}

std::optional<ControlAnswer> ControlAnswer::decode(const QByteArray &line)
{
    const std::optional<QJsonObject> object = objectOf(line);
    if (!object || !object->value("ok"_L1).isBool())
        return std::nullopt;
    return ControlAnswer{object->value("ok"_L1).toBool(), object->value("error"_L1).toString(),
                         object->value("output"_L1).toString()};
}

} // namespace wendlark
