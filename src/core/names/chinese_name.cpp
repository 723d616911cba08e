/*
 * Splits a Chinese name into surname and given name. It looks up the first two code points in a
 * compound-surname list, then the first code point in a set of single surnames; both tables are
 * built once, on first use.
 */
#include "core/names/chinese_name.h"

#include <QList>
#include <QSet>

namespace cf {

namespace {

const QStringList& compoundSurnames()
{
    static const QStringList surnames = QStringLiteral(
        "万俟 司马 上官 欧阳 夏侯 诸葛 闻人 东方 赫连 皇甫 尉迟 公羊 澹台 公冶 宗政 濮阳 淳于 单于 太叔 申屠 公孙 仲孙 "
        "轩辕 令狐 钟离 宇文 长孙 慕容 鲜于 闾丘 司徒 司空 亓官 司寇 仉督 子车 颛孙 端木 巫马 公西 漆雕 乐正 壤驷 公良 "
        "拓跋 夹谷 宰父 谷梁 段干 百里 东郭 南门 呼延 羊舌 微生 梁丘 左丘 东门 西门 南宫 第五")
                                            .split(QLatin1Char(' '));
    return surnames;
}

// The single surnames as code points, built once at the first use.
const QSet<char32_t>& singleSurnames()
{
    static const QSet<char32_t> surnames = [] {
        const QString all = QStringLiteral(
            "赵钱孙李周吴郑王冯陈褚卫蒋沈韩杨朱秦尤许何吕施张孔曹严华金魏陶姜戚谢邹喻柏水窦章云苏潘葛奚范彭郎鲁韦昌马苗凤花"
            "方俞任袁柳酆鲍史唐费廉岑薛雷贺倪汤滕殷罗毕郝邬安常乐于时傅皮卞齐康伍余元卜顾孟平黄和穆萧尹姚邵湛汪祁毛禹狄米贝"
            "明臧计伏成戴谈宋茅庞熊纪舒屈项祝董梁杜阮蓝闵席季麻强贾路娄危江童颜郭梅盛林刁钟徐邱骆高夏蔡田樊胡凌霍虞万支柯昝"
            "管卢莫经房裘缪干解应宗丁宣贲邓郁单杭洪包诸左石崔吉钮龚程嵇邢滑裴陆荣翁荀羊于惠甄曲家封芮羿储靳汲邴糜松井段富巫"
            "乌焦巴弓牧隗山谷车侯宓蓬全郗班仰秋仲伊宫宁仇栾暴甘钭厉戎祖武符刘景詹束龙叶幸司韶郜黎蓟薄印宿白怀蒲邰从鄂索咸籍"
            "赖卓蔺屠蒙池乔阴郁胥能苍双闻莘党翟谭贡劳逄姬申扶堵冉宰郦雍却璩桑桂濮牛寿通边扈燕冀郏浦尚农温别庄晏柴瞿阎充慕连"
            "茹习宦艾鱼容向古易慎戈廖庾终暨居衡步都耿满弘匡国文寇广禄阙东欧殳沃利蔚越夔隆师巩厍聂晁勾敖融冷訾辛阚那简饶空曾"
            "毋沙乜养鞠须丰巢关蒯相查后荆红游竺权逯盖益桓公");
        QSet<char32_t> set;
        for (char32_t cp : all.toUcs4())
            set.insert(cp);
        return set;
    }();
    return surnames;
}

QString fromCodePoints(const QList<uint>& codePoints, qsizetype from)
{
    const QList<uint> rest = codePoints.mid(from);
    // Takes the code points from `from` onward and rebuilds UTF-16 from them, so characters
    // outside the BMP come back as whole surrogate pairs.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(rest.constData()), rest.size());
}

} // namespace

ChineseNameParts splitChineseName(const QString& name)
{
    if (name.isEmpty())
        return {std::nullopt, QString()};
    if (name.contains(QChar(0x00B7)) || name.contains(QChar(0x2022)))
        return {std::nullopt, name};
    const QList<uint> codePoints = name.toUcs4();
    // A single code point leaves no room for both parts.
    if (codePoints.size() < 2)
        return {std::nullopt, name};
    if (compoundSurnames().contains(fromCodePoints(codePoints.mid(0, 2), 0))) {
        // A name that is only a compound surname stays whole, so no given name is ever empty. "欧阳"
        // comes back unsplit, while "欧阳修" gives "欧阳" and "修".
        if (codePoints.size() == 2)
            return {std::nullopt, name};
        return {fromCodePoints(codePoints.mid(0, 2), 0), fromCodePoints(codePoints, 2)};
    }
    // "张三" gives "张" and "三"; a first code point in neither table leaves the name unsplit.
    if (singleSurnames().contains(static_cast<char32_t>(codePoints.first())))
        return {fromCodePoints(codePoints.mid(0, 1), 0), fromCodePoints(codePoints, 1)};
    return {std::nullopt, name};
}

} // namespace cf
