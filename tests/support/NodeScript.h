#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace wendlark::test {

// A script of the tests run by Node with the tests' node_modules (headless Chromium through
// browser.cjs, the `ws` client): started with its arguments, its output (both channels, in
// order) read as it comes, told lines on its input, and ended by the test that started it.
class NodeScript {
public:
    NodeScript() = default;
    ~NodeScript();
    NodeScript(const NodeScript &) = delete;
    NodeScript &operator=(const NodeScript &) = delete;

    // Node's program; empty where it is missing.
    static QString program();
    // The tests' node_modules folder, which every script is given.
    static QString modulesDir();
    // The package `name` is installed there.
    static bool hasModule(const QString &name);

    // Starts Node on `script` with `arguments` and `environment` added to the test's own; NODE_PATH
    // names the modules folder.
    bool start(const QString &script, const QStringList &arguments,
               const QMap<QString, QString> &environment = {});
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Waits for its end, serving the test's own event loop meanwhile; true when it ended.
    bool waitForEnd(int timeoutMs);
    // It ended by itself with 0.
    bool succeeded() const;
    // It ended saying that what it needs is missing here (browser.cjs's SKIP).
    bool skipped() const;
    // Everything it has printed so far.
    QString output();

    // A stepped script: one command a line; its lines for a step end with "<verb> done", a line
    // with FAIL, or its end. Returns the step's lines.
    void send(const QString &line);
    QString wait(const QString &verb, int timeoutMs);
    QString step(const QString &command, int timeoutMs);

private:
    QProcess m_process;
    QString m_output;
    qsizetype m_stepFrom = 0;
    bool m_told = false;
};

} // namespace wendlark::test
