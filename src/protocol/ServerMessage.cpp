/*
 * Converts daemon-to-app messages between the ServerMessage struct and one JSON line. The static
 * builders fill only the fields their message uses, and encode() writes every present field
 * through a QJsonObject. appendOutputLine() writes output lines by hand straight into the caller's
 * buffer. decode() first tries decodeOutputLine(), which recognises exactly that hand-written
 * layout, and otherwise parses the line fully with the strict readers of JsonFields.h, reading a
 * session list element by element through decodeInfo().
 */
#include "protocol/ServerMessage.h"

#include "protocol/JsonFields.h"
#include "protocol/Protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace wendlark {

namespace {

// Each present field must have its JSON type, and id, created, title and alive must be present.
// The other fields fall back to the values encode() leaves out, so an element written without
// directory, program or pid decodes back to two empty strings and 0.
std::optional<DaemonSessionInfo> decodeInfo(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    std::optional<QString> id, created, title, directory, program;
    std::optional<bool> alive, echo, canonical;
    std::optional<qint64> pid;
    if (!json::optionalString(object, "id", id) || !json::optionalString(object, "created", created)
        || !json::optionalString(object, "title", title) || !json::optionalBool(object, "alive", alive)
        || !json::optionalString(object, "directory", directory)
        || !json::optionalString(object, "program", program)
        || !json::optionalInteger(object, "pid", pid) || !json::optionalBool(object, "echo", echo)
        || !json::optionalBool(object, "canonical", canonical))
        return std::nullopt;
    if (!id || !created || !title || !alive)
        return std::nullopt;
    return DaemonSessionInfo{*id,
                             *created,
                             *title,
                             *alive,
                             directory.value_or(QString()),
                             program.value_or(QString()),
                             pid.value_or(0),
                             echo.value_or(true),
                             canonical.value_or(true)};
}

// The daemon's own layout of an output line (appendOutputLine), read without a JSON document:
// output is nearly every line, and the document would hold its Base64 as UTF-16 first. Anything
// else, an id that JSON would escape included, is left to the general reader.
std::optional<ServerMessage> decodeOutputLine(QByteArrayView line)
{
    // These are the fixed pieces around the id and the Base64, byte for byte as appendOutputLine()
    // writes them; the id's opening and closing quotes belong to head and middle.
    static constexpr QByteArrayView head = R"({"type":"session_output","id":")";
    static constexpr QByteArrayView middle = R"(","data":")";
    static constexpr QByteArrayView tail = R"("})";
    if (line.size() < head.size() + tail.size() || !line.startsWith(head) || !line.endsWith(tail))
        return std::nullopt;
    const QByteArrayView rest = line.sliced(head.size(), line.size() - head.size() - tail.size());
    qsizetype idEnd = 0;
    // A backslash or a byte outside printable ASCII sends the line to the general reader, which
    // unescapes and decodes UTF-8. Only a plain ASCII id can be taken unchanged by fromLatin1
    // below.
    while (idEnd < rest.size() && rest[idEnd] != '"') {
        const auto c = static_cast<unsigned char>(rest[idEnd]);
        if (c < 0x20 || c > 0x7e || c == '\\')
            return std::nullopt;
        ++idEnd;
    }
    // An id without a closing quote, or anything other than the middle text after it, fails here.
    if (!rest.sliced(idEnd).startsWith(middle))
        return std::nullopt;
    const QByteArrayView base64 = rest.sliced(idEnd + middle.size());
    // A quote in this part means the object has more after data, as in QQ==","x":"y.
    if (base64.contains('"'))
        return std::nullopt;
    // If decoding fails, the general reader meets the same decoder through optionalBase64 and
    // rejects the line as well.
    std::optional<QByteArray> data = json::decodeBase64(base64);
    if (!data)
        return std::nullopt;
    ServerMessage m;
    m.type = protocol::type::sessionOutput;
    m.id = QString::fromLatin1(rest.first(idEnd));
    m.data = std::move(data);
    return m;
}

} // namespace

// Each builder sets type and only the fields its message carries; the rest stay empty, so encode()
// omits them.
ServerMessage ServerMessage::sessionOutput(const QString &id, const QByteArray &bytes)
{
    ServerMessage m;
    m.type = QString(protocol::type::sessionOutput);
    m.id = id;
    m.data = bytes;
    return m;
}

ServerMessage ServerMessage::sessionClosed(const QString &id, std::optional<qint64> exitCode)
{
    ServerMessage m;
    m.type = QString(protocol::type::sessionClosed);
    m.id = id;
    m.exitCode = exitCode;
    return m;
}

ServerMessage ServerMessage::sessionDirectory(const QString &id, const QString &directory)
{
    ServerMessage m;
    m.type = QString(protocol::type::sessionDirectory);
    m.id = id;
    m.directory = directory;
    return m;
}

ServerMessage ServerMessage::sessionForeground(const QString &id, qint64 pid, const QString &program,
                                               bool echo, bool canonical)
{
    ServerMessage m;
    m.type = QString(protocol::type::sessionForeground);
    m.id = id;
    m.pid = pid;
    m.program = program;
    m.echo = echo;
    m.canonical = canonical;
    return m;
}

ServerMessage ServerMessage::sessionList(const QList<DaemonSessionInfo> &sessions)
{
    ServerMessage m;
    m.type = QString(protocol::type::sessionList);
    m.sessions = sessions;
    return m;
}

// Going through QJsonObject lets Qt escape every string. decode() reads whatever this produces
// through the general path whenever the fast path does not match it.
QByteArray ServerMessage::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("type"), type);
    if (id)
        object.insert(QStringLiteral("id"), *id);
    if (data) {
        QByteArray b64;
        json::appendBase64(b64, *data);
        object.insert(QStringLiteral("data"), QString::fromLatin1(b64));
    }
    if (cols)
        object.insert(QStringLiteral("cols"), *cols);
    if (rows)
        object.insert(QStringLiteral("rows"), *rows);
    if (exitCode)
        object.insert(QStringLiteral("exitCode"), *exitCode);
    if (message)
        object.insert(QStringLiteral("message"), *message);
    if (directory)
        object.insert(QStringLiteral("directory"), *directory);
    // Every element carries its four required fields and both flags. Directory, program and pid
    // are left out when they are empty or 0, which are the values decodeInfo() restores for them.
    if (sessions) {
        QJsonArray array;
        for (const DaemonSessionInfo &info : *sessions) {
            QJsonObject element{{QStringLiteral("id"), info.id},
                                {QStringLiteral("created"), info.created},
                                {QStringLiteral("title"), info.title},
                                {QStringLiteral("alive"), info.alive}};
            if (!info.directory.isEmpty())
                element.insert(QStringLiteral("directory"), info.directory);
            if (!info.program.isEmpty())
                element.insert(QStringLiteral("program"), info.program);
            if (info.pid != 0)
                element.insert(QStringLiteral("pid"), info.pid);
            element.insert(QStringLiteral("echo"), info.echo);
            element.insert(QStringLiteral("canonical"), info.canonical);
            array.append(element);
        }
        object.insert(QStringLiteral("sessions"), array);
    }
    if (pid)
        object.insert(QStringLiteral("pid"), *pid);
    if (program)
        object.insert(QStringLiteral("program"), *program);
    if (echo)
        object.insert(QStringLiteral("echo"), *echo);
    if (canonical)
        object.insert(QStringLiteral("canonical"), *canonical);
    // Compact JSON escapes any newline inside a string, so the appended LF is the only one in the
    // line.
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    return line;
}

// Writes the head, the already-quoted id and then the Base64 directly into out, with no
// QJsonObject or QString in between. decodeOutputLine() expects exactly this layout, so the two
// must change together.
void ServerMessage::appendOutputLine(QByteArray &out, QByteArrayView quotedId, QByteArrayView bytes)
{
    // Written out by hand for speed: the type is protocol::type::sessionOutput.
    out.append(R"({"type":"session_output","id":)");
    out.append(quotedId);
    out.append(R"(,"data":")");
    json::appendBase64(out, bytes);
    out.append("\"}\n");
}

std::optional<ServerMessage> ServerMessage::decode(QByteArrayView line)
{
    // A line the fast path rejects, even one that starts like an output line, is parsed in full
    // below.
    if (std::optional<ServerMessage> output = decodeOutputLine(line))
        return output;
    QJsonObject object;
    if (!json::parseObject(line, object))
        return std::nullopt;
    ServerMessage m;
    std::optional<QString> type;
    // type is the only required field, and any string is kept as it is.
    if (!json::optionalString(object, "type", type) || !type)
        return std::nullopt;
    m.type = *type;
    if (!json::optionalString(object, "id", m.id) || !json::optionalBase64(object, "data", m.data)
        || !json::optionalInteger(object, "cols", m.cols)
        || !json::optionalInteger(object, "rows", m.rows)
        || !json::optionalInteger(object, "exitCode", m.exitCode)
        || !json::optionalString(object, "message", m.message)
        || !json::optionalString(object, "directory", m.directory)
        || !json::optionalInteger(object, "pid", m.pid)
        || !json::optionalString(object, "program", m.program)
        || !json::optionalBool(object, "echo", m.echo)
        || !json::optionalBool(object, "canonical", m.canonical))
        return std::nullopt;
    const QJsonValue sessions = object.value(QStringLiteral("sessions"));
    // Absent and null both mean no list, as they do for the other fields. Anything other than an
    // array is an error, and a single bad element drops the whole line.
    if (!sessions.isUndefined() && !sessions.isNull()) {
        if (!sessions.isArray())
            return std::nullopt;
        QList<DaemonSessionInfo> list;
        for (const QJsonValue &element : sessions.toArray()) {
            auto info = decodeInfo(element);
            if (!info)
                return std::nullopt;
            list.append(*info);
        }
        m.sessions = std::move(list);
    }
    return m;
}

} // namespace wendlark
