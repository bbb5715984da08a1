#pragma once

#include <QByteArray>
#include <QRandomGenerator>

namespace wendlark::test {

// Request lines a careless or hostile client might send, drawn from a seeded generator so a
// failing run can be repeated: wrong JSON types, nulls, huge and odd numbers, bad Base64,
// invalid UTF-8, deep nesting, missing fields, truncated and random bytes. Each line ends in LF.
//
// None of them may start a shell or touch a session the test made: every "create_session" has
// an environment that is not an object of strings, and no id is a short plain word.
class HostileLines {
public:
    explicit HostileLines(quint32 seed) : m_random(seed) {}
    QByteArray next();

private:
    QByteArray field();
    QByteArray anyValue(int depth = 0);
    QByteArray pick(std::initializer_list<const char *> choices);
    QByteArray randomBytes(int maxLength);

    QRandomGenerator m_random;
};

} // namespace wendlark::test
