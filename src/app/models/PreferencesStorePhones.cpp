/*
 * Every change copies the held list, edits the copy and hands it to storePairedDevices, which
 * writes the whole encoded list and emits only when it differs from what is held. Each restore
 * decodes the stored bytes; a value that fails is moved aside and leaves the held list as it was.
 * Forgotten phones follow the same path, with ForgottenPhone::withAdded deciding what an addition
 * makes of the list.
 */
#include "models/PreferencesStore.h"

#include "models/SettingsKeys.h"
#include "services/SettingsFile.h"

#include <QSettings>

// The phones that stay paired, and those forgotten lately: read whole or kept aside, written
// whole at each change.

namespace wendlark {

void PreferencesStore::restorePairedDevices()
{
    const QString key = SettingsKeys::pairedPhones;
    // No key: the list keeps its empty start and nothing is kept aside.
    if (!m_settings.contains(key))
        return;
    const QVariant value = m_settings.value(key);
    // A value that is not bytes counts as undecodable.
    const auto devices = value.typeId() == QMetaType::QByteArray
                           ? PairedDevice::decodeList(value.toByteArray())
                           : std::nullopt;
    if (!devices) {
        SettingsFile::keepUnreadable(m_settings, key);
        return;
    }
    if (*devices != m_pairedDevices) {
        m_pairedDevices = *devices;
        emit pairedDevicesChanged();
    }
}

void PreferencesStore::storePairedDevices(const QList<PairedDevice> &devices)
{
    // Example: notePairedDeviceSeen with an unknown id returns the same list, so nothing is
    // written or signalled.
    if (devices == m_pairedDevices)
        return;
    m_pairedDevices = devices;
    storeValue(SettingsKeys::pairedPhones, PairedDevice::encodeList(devices));
    emit pairedDevicesChanged();
}

void PreferencesStore::addPairedDevice(const PairedDevice &device)
{
    QList<PairedDevice> devices = m_pairedDevices;
    // A phone paired again replaces its entry and moves to the end.
    devices.removeIf([&](const PairedDevice &d) { return d.id == device.id; });
    devices.append(device);
    storePairedDevices(devices);
}

void PreferencesStore::notePairedDeviceSeen(const QString &id, const QString &name,
                                            const QDateTime &when)
{
    QList<PairedDevice> devices = m_pairedDevices;
    // No break: every entry with that id is updated.
    for (PairedDevice &device : devices) {
        if (device.id != id)
            continue;
        // An empty name keeps the old one; otherwise whitespace is collapsed and the length
        // capped.
        if (!name.isEmpty())
            device.name = name.simplified().left(PairedDevice::maxNameLength);
        device.lastSeen = when;
    }
    storePairedDevices(devices);
}

void PreferencesStore::forgetPairedDevice(const QString &id)
{
    QList<PairedDevice> devices = m_pairedDevices;
    devices.removeIf([&](const PairedDevice &d) { return d.id == id; });
    storePairedDevices(devices);
}

void PreferencesStore::restoreForgottenPhones()
{
    const QString key = SettingsKeys::forgottenPhones;
    if (!m_settings.contains(key))
        return;
    const QVariant value = m_settings.value(key);
    const auto phones = value.typeId() == QMetaType::QByteArray
                          ? ForgottenPhone::decodeList(value.toByteArray())
                          : std::nullopt;
    if (!phones) {
        SettingsFile::keepUnreadable(m_settings, key);
        return;
    }
    if (*phones != m_forgottenPhones) {
        m_forgottenPhones = *phones;
        emit forgottenPhonesChanged();
    }
}

void PreferencesStore::addForgottenPhone(const ForgottenPhone &phone)
{
    const QList<ForgottenPhone> phones = ForgottenPhone::withAdded(m_forgottenPhones, phone);
    // Whatever withAdded does with duplicates, an unchanged result writes nothing.
    if (phones == m_forgottenPhones)
        return;
    m_forgottenPhones = phones;
    storeValue(SettingsKeys::forgottenPhones, ForgottenPhone::encodeList(phones));
    emit forgottenPhonesChanged();
}

} // namespace wendlark
