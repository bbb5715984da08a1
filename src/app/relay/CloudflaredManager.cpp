#include "CloudflaredManager.h"

namespace wendlark {

QString CloudflaredManager::programPath(const QProcessEnvironment &environment)
{
    return environment.value(QStringLiteral("CLOUDFLARED_PATH"),
                             QStringLiteral("/usr/local/bin/cloudflared"));
}

QStringList CloudflaredManager::arguments(int port)
{
    return {QStringLiteral("tunnel"), QStringLiteral("--url"),
            QStringLiteral("http://localhost:%1").arg(port)};
}

std::optional<QString> CloudflaredManager::tunnelAddressIn(const QString &) { return std::nullopt; }

CloudflaredManager::CloudflaredManager(QObject *parent)
    : CloudflaredManager(programPath(QProcessEnvironment::systemEnvironment()), parent)
{
}

CloudflaredManager::CloudflaredManager(QString program, QObject *parent)
    : QObject(parent), m_program(std::move(program))
{
}

CloudflaredManager::~CloudflaredManager() = default;

bool CloudflaredManager::start(int, QString *error)
{
    if (error)
        *error = QStringLiteral("not built");
    return false;
}

void CloudflaredManager::stop() { m_isStopping = true; }

bool CloudflaredManager::isRunning() const { return false; }

qint64 CloudflaredManager::processId() const { return 0; }

} // namespace wendlark
