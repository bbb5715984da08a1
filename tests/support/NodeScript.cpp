/*
 * Runs a Node script as a QProcess with NODE_PATH set, merging both output channels so output()
 * keeps them in order. output() appends whatever is waiting to m_output, which send and wait
 * share. send marks where the step's lines begin and sets m_told, and wait rereads from that mark
 * while serving the event loop through QTest::qWaitFor. The destructor uses m_told to choose
 * between asking the script to quit and killing it.
 */
#include "NodeScript.h"

#include "TestWaits.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

namespace wendlark::test {

namespace {

// browser.cjs's SKIP: playwright-core or Chromium is missing here.
constexpr int skipExitCode = 77;

} // namespace

NodeScript::~NodeScript()
{
    if (!isRunning())
        return;
    // A stepped script ends its browser itself when told; any other is ended by its pid.
    if (m_told) {
        send(QStringLiteral("quit"));
        // The quit command gets waitMs to end the browser; a script still running after that is
        // killed like one that was never stepped.
        if (m_process.waitForFinished(waitMs))
            return;
    }
    m_process.kill();
    m_process.waitForFinished();
}

QString NodeScript::program()
{
    return QStandardPaths::findExecutable(QStringLiteral("node"));
}

QString NodeScript::modulesDir()
{
    return QStringLiteral(NODE_MODULES_DIR);
}

bool NodeScript::hasModule(const QString &name)
{
    // A package counts as installed when its package.json is in the modules folder, for example
    // modulesDir()/ws/package.json.
    return QFileInfo::exists(modulesDir() + u'/' + name + QStringLiteral("/package.json"));
}

bool NodeScript::start(const QString &script, const QStringList &arguments,
                       const QMap<QString, QString> &environment)
{
    const QString node = program();
    if (node.isEmpty())
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NODE_PATH"), modulesDir());
    // Entries given here replace same-named variables from the test's environment, NODE_PATH
    // included.
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(node, QStringList{script} + arguments);
    return m_process.waitForStarted();
}

bool NodeScript::waitForEnd(int timeoutMs)
{
    return QTest::qWaitFor([this] { return !isRunning(); }, timeoutMs);
}

bool NodeScript::succeeded() const
{
    return !isRunning() && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

bool NodeScript::skipped() const
{
    return !isRunning() && m_process.exitStatus() == QProcess::NormalExit
        && m_process.exitCode() == skipExitCode;
}

QString NodeScript::output()
{
    m_output += QString::fromUtf8(m_process.readAll());
    return m_output;
}

void NodeScript::send(const QString &line)
{
    m_told = true;
    // The mark is taken before the line is written, so any reply, however quick, falls after it.
    m_stepFrom = output().size();
    m_process.write(line.toUtf8() + '\n');
}

QString NodeScript::wait(const QString &verb, int timeoutMs)
{
    const QString done = verb + QStringLiteral(" done\n");
    const auto stepLines = [&] { return output().mid(m_stepFrom); };
    (void)QTest::qWaitFor(
        [&] {
        const QString lines = stepLines();
        // A FAIL anywhere in the step's lines, or the script's exit, ends the wait early; on
        // time-out the lines that came so far are returned.
        return lines.contains(done) || lines.contains(QStringLiteral("FAIL")) || !isRunning();
        },
        timeoutMs);
    return stepLines();
}

QString NodeScript::step(const QString &command, int timeoutMs)
{
    send(command);
    // The verb is the command's first word, so step("click #go") waits for "click done".
    return wait(command.section(u' ', 0, 0), timeoutMs);
}

} // namespace wendlark::test
