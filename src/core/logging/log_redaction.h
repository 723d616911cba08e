#pragma once

#include <QString>

namespace cf {

// Masks the values of secret keys (code, sms_code, smsCode, token, password,
// share_password, sharePassword; any letter case) written as key=value,
// key: value or "key":"value", so that no SMS code, token or password
// reaches a log even when a caller passes one by mistake.
QString cfRedactSecrets(const QString& text);

} // namespace cf
