#include "models/PreferencesStore.h"

#include "services/SettingsFile.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QSettings>

// Writing the settings file, and what the user and the notes get when that fails.

namespace wendlark {

namespace {

Q_LOGGING_CATEGORY(lcStorage, "com.wendlark.Settings", QtInfoMsg)

} // namespace

void PreferencesStore::writeSoon()
{
    m_writeTimer.start();
}

void PreferencesStore::writeNotesListSoon()
{
    if (m_notesListTimer.isActive()) {
        m_notesListPending = true;
        return;
    }
    writeSoon();
    m_notesListTimer.start();
}

void PreferencesStore::notesListIntervalEnded()
{
    if (!m_notesListPending)
        return;
    writeNow();
    m_notesListTimer.start();
}

bool PreferencesStore::eventFilter(QObject *watched, QEvent *event)
{
    // QSettings would write the waiting list on the next turn by itself; our write takes it.
    if (watched == &m_settings && event->type() == QEvent::UpdateRequest && m_notesListPending)
        return true;
    return QObject::eventFilter(watched, event);
}

void PreferencesStore::writeNow()
{
    m_writeTimer.stop();
    m_notesListPending = false;
    std::optional<QString> problem = m_saveCheck.sync(m_settings);
    if (!problem) {
        // The notes are in the settings now.
        if (m_keptAside) {
            NotesKeptFile::removeAll(m_settings.fileName());
            m_keptAside = false;
        }
        // Should the file have gone meanwhile, the save made a new one with the default mode.
        SettingsFile::makePrivate(m_settings.fileName());
    } else {
        // The notes as last handed over: the settings hold them in memory until a write succeeds.
        const NotesKeptFile::Contents contents{
            storedNotes().notes,
            m_storedDraft && !m_storedDraft->isEmpty() ? m_storedDraft : std::nullopt};
        m_keptAside = true;
        const std::optional<QString> kept = NotesKeptFile::write(m_settings.fileName(), contents);
        *problem += kept ? QStringLiteral(" Notes are kept in %1 until they can be saved.").arg(*kept)
                         : QStringLiteral(" Notes could not be kept elsewhere either.");
    }
    setSettingsSaveProblem(problem.value_or(QString()));
}

void PreferencesStore::setSettingsSaveProblem(const QString &v)
{
    if (v == m_settingsSaveProblem)
        return;
    if (!v.isEmpty())
        qCWarning(lcStorage, "%s", qUtf8Printable(v));
    else
        qCInfo(lcStorage, "The settings are saved again");
    m_settingsSaveProblem = v;
    emit settingsSaveProblemChanged();
}

} // namespace wendlark
