#include "QrReader.h"

#include "TestDirs.h"

#include <QProcess>
#include <QtDebug>

namespace wendlark::test {

std::optional<QString> decodeQr(const QImage &image)
{
    TempDir dir;
    const QString file = dir.file(QStringLiteral("code.png"));
    if (image.isNull() || !image.save(file, "PNG")) {
        qCritical("decodeQr: the image could not be written to %s", qPrintable(file));
        return std::nullopt;
    }
    QProcess reader;
    // Binary output: the bytes as encoded, without the reader's guess at a character set.
    reader.start(QStringLiteral("zbarimg"),
                 {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), file});
    if (!reader.waitForStarted(10000)) {
        qCritical("decodeQr: zbarimg could not be started (%s); scripts/install-deps installs it",
                  qPrintable(reader.errorString()));
        return std::nullopt;
    }
    if (!reader.waitForFinished(30000)) {
        reader.kill();
        reader.waitForFinished();
        qCritical("decodeQr: zbarimg did not finish");
        return std::nullopt;
    }
    // 4: no code found.
    if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
        return std::nullopt;
    QByteArray output = reader.readAllStandardOutput();
    // With --raw each code's text ends in one line break of the reader's own.
    if (output.endsWith('\n'))
        output.chop(1);
    return QString::fromUtf8(output);
}

QStringList decodeQrCodes(const QImage &image)
{
    // The reader's text of several codes is each code's text and its line break, one after another.
    const std::optional<QString> all = decodeQr(image);
    return all ? all->split(u'\n', Qt::SkipEmptyParts) : QStringList();
}

} // namespace wendlark::test
