/*
 * Table test of splitChineseName. Each case gives an input, the expected surname (nullopt when
 * none is split off) and the expected given name, both compared after converting from UTF-8 to
 * QString. The cases cover several things: a compound surname wins over a single one, and a name
 * made only of a surname is not split. A character not taken as a surname, a dot separator or a
 * leading blank makes the whole input come back unsplit. The escaped-byte case shows that a single
 * surname is split off before a multi-byte given name.
 */
#include <gmock/gmock.h>

#include "core/names/chinese_name.h"

namespace cf {
namespace {

// In every case with surname nullopt, the whole input is expected back unchanged as the given
// name.
struct Case {
    const char* name;
    const char* input;
    std::optional<const char*> surname;
    const char* given;
};

class SplitChineseName : public testing::TestWithParam<Case> {};

TEST_P(SplitChineseName, Splits)
{
    const Case& c = GetParam();
    const ChineseNameParts parts = splitChineseName(QString::fromUtf8(c.input));
    // Turns the case's optional C string into the optional QString that parts.surname is compared
    // with, so that "no surname" and "empty surname" stay different.
    const std::optional<QString> surname =
        c.surname ? std::optional<QString>(QString::fromUtf8(*c.surname)) : std::nullopt;
    EXPECT_EQ(parts.surname, surname);
    EXPECT_EQ(parts.givenName, QString::fromUtf8(c.given));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitChineseName,
    testing::Values(Case{"empty", "", std::nullopt, ""}, Case{"singleSurnameThree", "张三丰", "张", "三丰"},
                    Case{"singleSurnameTwo", "李白", "李", "白"}, Case{"compound", "欧阳修", "欧阳", "修"},
                    Case{"compoundLong", "司马相如", "司马", "相如"}, Case{"compoundAlone", "欧阳", std::nullopt, "欧阳"},
                    Case{"lastCompound", "第五伦", "第五", "伦"},
                    Case{"compoundBeatsSingle", "上官婉儿", "上官", "婉儿"},
                    Case{"unknownFirst", "丹尼尔", std::nullopt, "丹尼尔"},
                    Case{"middleDot", "阿卜杜·热合曼", std::nullopt, "阿卜杜·热合曼"},
                    Case{"bullet", "张•三", std::nullopt, "张•三"}, Case{"oneChar", "王", std::nullopt, "王"},
                    Case{"leadingBlank", " 王五", std::nullopt, " 王五"},
                    Case{"astralGivenName", "王\xF0\xA0\x80\x80", "王", "\xF0\xA0\x80\x80"},
                    Case{"latin", "Alice", std::nullopt, "Alice"}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

} // namespace
} // namespace cf
