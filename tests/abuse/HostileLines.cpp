/*
 * Builds hostile request lines from one seeded QRandomGenerator, so a given seed always yields the
 * same sequence. next picks a line's shape, field makes one member, anyValue makes a value that
 * may nest by calling itself, and pick and randomBytes draw the raw pieces. All of them share the
 * generator, so reordering any draw changes every later line.
 */
#include "HostileLines.h"

namespace wendlark::test {

namespace {

const char *const kTypes[] = {
    "create_session", "resize_session", "session_input", "close_session", "list_sessions", "spawn", "",
    "LIST_SESSIONS"};

} // namespace

QByteArray HostileLines::pick(std::initializer_list<const char *> choices)
{
    // bounded(n) gives 0 to n-1, so each choice is equally likely.
    return QByteArray(*(choices.begin() + m_random.bounded(int(choices.size()))));
}

QByteArray HostileLines::randomBytes(int maxLength)
{
    // Lengths run from 0 to maxLength, hence the plus one.
    QByteArray bytes(m_random.bounded(maxLength + 1), Qt::Uninitialized);
    for (char &c : bytes) {
        c = char(m_random.bounded(256));
        // A newline would end the request early.
        if (c == '\n')
            c = ' ';
    }
    return bytes;
}

QByteArray HostileLines::anyValue(int depth)
{
    // From depth 4 only the leaf cases 0 to 3 remain, which ends the recursion.
    switch (m_random.bounded(depth > 3 ? 4 : 6)) {
    case 0: // numbers JSON allows and numbers it does not
        return pick({"0", "-1", "1e308", "-1e308", "1e400", "9223372036854775807", "9223372036854775808",
                     "-9223372036854775809", "18446744073709551616", "0.5", "-0", "1e-400", "NaN",
                     "Infinity", "0x10", "01", "65536", "4294967296"});
    case 1: // strings: escapes, NUL, lone surrogates, invalid UTF-8, control bytes
        return pick({"\"\"", "\"\\u0000\"", "\"a\\u0000b\"", "\"\\ud800\"", "\"\\udfff\\ud800\"",
                     "\"\xff\xfe\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\x01\x1b[2J\"",
                     "\"\\n\\r\\t\"", "\"\\x41\"", "\"unterminated", "\"!!!!\"", "\"aGk\"", "\"aGk=x\"",
                     "\"====\"", "\"aGVsbG8=\"", "\"a b\""});
    case 2: return pick({"null", "true", "false", "[]", "{}", "[null]", "{\"\":null}"});
    case 3: // random bytes inside quotes, or bare
        return m_random.bounded(2) ? '"' + randomBytes(24).replace('"', '\'').replace('\\', '/') + '"'
                                   : randomBytes(12);
    case 4: { // nesting, sometimes far deeper than any real message
        const int levels = m_random.bounded(2) ? m_random.bounded(1, 8) : m_random.bounded(500, 5000);
        const bool array = m_random.bounded(2);
        QByteArray open, close;
        for (int i = 0; i < levels; ++i) {
            open += array ? "[" : "{\"a\":";
            close += array ? "]" : "}";
        }
        // Only shallow nesting wraps another value: 3 array levels give [[[value]]], while 2000
        // object levels end in a bare 1.
        return open + (levels < 8 ? anyValue(depth + 1) : QByteArray("1")) + close;
    }
    default: { // an object of hostile members
        QByteArray object = "{";
        // Keys come from anyValue, so a key may be a number, null or array.
        const int members = m_random.bounded(4);
        for (int i = 0; i < members; ++i)
            object += (i ? "," : "") + anyValue(depth + 1) + ":" + anyValue(depth + 1);
        return object + "}";
    }
    }
}

QByteArray HostileLines::field()
{
    const QByteArray key = pick({"type", "id", "env", "cols", "rows", "data", "exitCode", "", "ID"});
    QByteArray value;
    // Two times in three the type is a quoted entry of kTypes, otherwise any value.
    if (key == "type")
        value = m_random.bounded(3) ? '"' + QByteArray(kTypes[m_random.bounded(8)]) + '"' : anyValue();
    else if (key == "id") // never a word a test session could have
        value = m_random.bounded(3) ? "\"h-" + QByteArray::number(m_random.bounded(1000)) + "\""
                                    : anyValue();
    else if (key == "env") // never an object of strings
        value = m_random.bounded(2) ? "{\"A\":" + anyValue() + ",\"B\":1}" : anyValue();
    else if (key == "data" && m_random.bounded(2))
        value = '"' + randomBytes(64).toBase64().left(m_random.bounded(90)) + '"';
    else
        value = anyValue();
    return '"' + key + "\":" + value;
}

QByteArray HostileLines::next()
{
    QByteArray line;
    // Cases 0 to 2 each come one time in ten; the rest are objects of fields.
    switch (m_random.bounded(10)) {
    case 0: line = randomBytes(200); break;
    case 1: // a valid-looking request cut short
        // Ends inside the id string, leaving it and the object open.
        line = "{\"type\":\"" + QByteArray(kTypes[m_random.bounded(8)]) + "\",\"id\":\"h-1";
        break;
    case 2: line = anyValue(); break;
    default: {
        line = "{";
        // Each field draws its key afresh, so keys can repeat.
        const int fields = m_random.bounded(6);
        for (int i = 0; i < fields; ++i)
            line += (i ? "," : "") + field();
        // One object in eight lacks its closing brace.
        line += m_random.bounded(8) ? "}" : "";
        break;
    }
    }
    // Whatever the parts hold, the request stays on one line.
    return line.replace('\n', ' ') + '\n';
}

} // namespace wendlark::test
