/*
 * Opens the per-user native settings store, with "UserGroupList" as both organisation and
 * application.
 */
#include "views/Settings.h"

QSettings ProgramSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("UserGroupList"),
                     QStringLiteral("UserGroupList"));
}
