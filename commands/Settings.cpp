// The per-user settings file: where it lives, and each value read and written by name.
#include "commands/Settings.h"

#include "core/files/IoError.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kSection = QStringLiteral("morwick");

// Returns the first name that equals `name` ignoring case, in the list's own spelling: {"Morwick"}
// with "morwick" gives "Morwick". An empty result means no match.
QString findCaseless(const QStringList& names, const QString& name) {
    for (const QString& n : names) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    }
    return {};
}

} // namespace

QString SettingsFilePath() {
    QString dir = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset or relative XDG_CONFIG_HOME falls back to ~/.config, so "cfg" gives
    // "<home>/.config/morwick.ini".
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir))
        dir = QDir::homePath() + QStringLiteral("/.config");
    return dir + QStringLiteral("/morwick.ini");
}

SettingsReader::SettingsReader() : path_(SettingsFilePath()) {
    if (!QFileInfo::exists(path_))
        return;
    QSettings settings(path_, QSettings::IniFormat);
    // Keeps the file's own spelling of the section. It stays empty when the file or the section is
    // missing, and exists() reports that.
    group_ = findCaseless(settings.childGroups(), kSection);
    if (group_.isEmpty())
        return;
    settings.beginGroup(group_);
    // The names are read once here. read() matches against this list and opens the file again only
    // for a name it finds.
    keys_ = settings.childKeys();
}

std::optional<int32_t> SettingsReader::read(const QString& name) const {
    const QString key = findCaseless(keys_, name);
    if (key.isEmpty())
        return std::nullopt;
    QSettings settings(path_, QSettings::IniFormat);
    const QVariant value = settings.value(group_ + QLatin1Char('/') + key);
    // Only a string value is accepted. A non-string, or text such as "12x" or a number beyond 32
    // bits, leaves ok false and throws.
    bool ok = value.typeId() == QMetaType::QString;
    const int32_t number = ok ? value.toString().toInt(&ok, 10) : 0;
    if (!ok)
        ThrowError(QStringLiteral("Invalid data type for '%1'").arg(name));
    return number;
}

void LoadSettings(StoredSettings& values) {
    const SettingsReader reader;
    if (!reader.exists())
        return;
    for (const SettingDefinition& setting : kSettings) {
        // A setting missing from the file leaves the caller's value, such as the default 1 for
        // ask.
        if (const auto value = reader.read(QLatin1String(setting.key)))
            values.*setting.holder = *value;
    }
}

void SaveSettings(const StoredSettings& values, std::span<const SettingDefinition> which) {
    QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    // Reusing an existing section or key spelling updates that entry instead of adding a second
    // one that differs only in case.
    QString group = findCaseless(settings.childGroups(), kSection);
    if (group.isEmpty())
        group = kSection;
    settings.beginGroup(group);
    const QStringList keys = settings.childKeys();
    for (const SettingDefinition& setting : which) {
        const QString name = QLatin1String(setting.key);
        const int32_t value = values.*setting.holder;
        QString key = findCaseless(keys, name);
        if (key.isEmpty())
            key = name;
        settings.setValue(key, value);
        settings.sync(); // one write per value, so a failure names the value that failed
        if (settings.status() != QSettings::NoError)
            ThrowError(QStringLiteral("Failed to set data for '%1'").arg(name));
    }
}
