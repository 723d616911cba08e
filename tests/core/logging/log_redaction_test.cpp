/*
 * Checks cfRedactSecrets against a table of log lines. Each row gives an input and the exact text
 * expected back, and both are converted from UTF-8 to QString before comparing. The rows cover
 * code, SMS code, token and password keys in any letter case, written as key=value, key: value or
 * JSON members. Other rows must come back unchanged.
 */
#include "core/logging/log_redaction.h"

#include <ostream>

#include <gtest/gtest.h>

namespace cf {
namespace {

struct RedactionCase {
    const char* input;
    const char* expected;
};

// Prints only the input for a row. The brackets make leading and trailing spaces visible, as in
// the "token= " row.
void PrintTo(const RedactionCase& row, std::ostream* out)
{
    *out << '[' << row.input << ']';
}

class RedactionTest : public ::testing::TestWithParam<RedactionCase> {};

TEST_P(RedactionTest, MasksSecretValues)
{
    // Both sides go through fromUtf8 so that the rows with Chinese text compare as characters and
    // not as bytes.
    EXPECT_EQ(cfRedactSecrets(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}

// By these rows, a quoted JSON value is masked inside its quotes, including escaped quotes. An
// unquoted value is masked up to the next '&', ',', ';' or space. An all-capitals status word
// after a bare code key stays, as in code=NETWORK_ERROR. Mixed case, as in code=Network_Error, is
// masked. A value after sms_code is masked even when it is in capitals.
INSTANTIATE_TEST_SUITE_P(
    Forms, RedactionTest,
    ::testing::Values(
        RedactionCase{"login phone=13800000000 code=123456", "login phone=13800000000 code=***"},
        RedactionCase{"sms_code: 654321 sent", "sms_code: *** sent"},
        RedactionCase{"smsCode=1234&token=abc.def", "smsCode=***&token=***"},
        RedactionCase{"PASSWORD = hunter2, next", "PASSWORD = ***, next"},
        RedactionCase{R"({"token":"eyJhbGciOi","user":"u1"})", R"({"token":"***","user":"u1"})"},
        RedactionCase{R"({"share_password" : "a \"quoted\" one"})", R"({"share_password" : "***"})"},
        RedactionCase{R"({"sharePassword":"x","code":987654})", R"({"sharePassword":"***","code":***})"},
        RedactionCase{"Token: t-1; Share_Password=p-2", "Token: ***; Share_Password=***"},
        // Other words that merely contain a key, and keys without a value, stay.
        RedactionCase{"error_code=5 barcode=7 passwords=9", "error_code=5 barcode=7 passwords=9"},
        RedactionCase{"listMeetings failed: CODE_INVALID 验证码错误", "listMeetings failed: CODE_INVALID 验证码错误"},
        RedactionCase{"token= ", "token= "},
        // Error and status codes are no verification codes; a short code in
        // capitals still could be one.
        RedactionCase{"import failed: code=NETWORK_ERROR, message=超时",
                      "import failed: code=NETWORK_ERROR, message=超时"},
        RedactionCase{R"({"code":"UNAUTHORIZED"})", R"({"code":"UNAUTHORIZED"})"},
        RedactionCase{"errorCode=5 statusCode=500 exitCode: 1", "errorCode=5 statusCode=500 exitCode: 1"},
        RedactionCase{"error code=5 status.code=500 HTTP-Code: 404", "error code=5 status.code=500 HTTP-Code: 404"},
        RedactionCase{"code=ABCDEF code=Network_Error", "code=*** code=***"},
        RedactionCase{"sms_code=CODE_INVALID_X login code=abc123", "sms_code=*** login code=***"},
        RedactionCase{"", ""}));

} // namespace
} // namespace cf
