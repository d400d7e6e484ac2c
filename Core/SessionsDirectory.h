#pragma once

#include <QString>

namespace ovik {

// The folder that holds one folder per recording, for the current account
// (read afresh on every call): OvikVoiceBeta/sessions under the data folder
// for the default account, OvikVoiceBeta/accounts/<id>/sessions for any
// other. The folder is not created.
QString sessionsDirectory();
// The same for a given account id.
QString sessionsDirectory(const QString& accountId);

} // namespace ovik
