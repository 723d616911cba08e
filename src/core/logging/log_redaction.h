#pragma once

#include <QString>

namespace cf {

// Masks the values of secret keys (code, sms_code, smsCode, token, password,
// share_password, sharePassword; any letter case) written as key=value,
// key: value or "key":"value", so that no SMS code, token or password
// reaches a log even when a caller passes one by mistake. A "code" that is
// an error or status code (an error-code name such as "NETWORK_ERROR", or
// qualified as in "error code" or "status.code") is left as it is.
QString cfRedactSecrets(const QString& text);

} // namespace cf
