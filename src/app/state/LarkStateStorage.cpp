#include "state/LarkState.h"

#include "models/NotesStore.h"
#include "services/SettingsFile.h"

#include <QLoggingCategory>
#include <QSettings>

// Writing the settings file, and what the user and the notes get when that fails.

namespace wendlark {

namespace {

Q_LOGGING_CATEGORY(lcStorage, "com.wendlark.Settings", QtInfoMsg)

} // namespace

void LarkState::writeSettingsSoon()
{
    m_settingsWriteTimer.start();
}

void LarkState::writeSettingsNow()
{
    m_settingsWriteTimer.stop();
    QSettings &settings = *m_env.settings;
    std::optional<QString> problem = m_saveCheck.sync(settings);
    if (!problem) {
        m_notes->settingsWritten();
        // Should the file have gone meanwhile, the save made a new one with the default mode.
        SettingsFile::makePrivate(settings.fileName());
    } else {
        const std::optional<QString> kept = m_notes->keepAside();
        *problem += kept ? QStringLiteral(" Notes are kept in %1 until they can be saved.").arg(*kept)
                         : QStringLiteral(" Notes could not be kept elsewhere either.");
    }
    const QString text = problem.value_or(QString());
    if (text == m_settingsSaveProblem)
        return;
    if (!text.isEmpty())
        qCWarning(lcStorage, "%s", qUtf8Printable(text));
    else
        qCInfo(lcStorage, "The settings are saved again");
    m_settingsSaveProblem = text;
    emit settingsSaveProblemChanged();
}

} // namespace wendlark
