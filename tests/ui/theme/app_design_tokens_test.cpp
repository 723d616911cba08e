/*
 * Checks the design token set. Themes without tokens and a null theme fall back to the light set,
 * and the built theme carries it. Colours keep their alpha, and lerp blends colours linearly while
 * each shadow set switches whole at t = 0.5. speakerColor wraps any number, negatives included,
 * onto five entries, and shadowMargins derives widget margins from a shadow's blur, spread and
 * offset. otherSet gives blends a target distinct from the light set.
 */
#include "ui/theme/app_design_tokens.h"

#include <ostream>

#include <gtest/gtest.h>

#include "ui/theme/app_theme.h"
#include "ui/theme/elevated_surface.h"

namespace cf {
namespace {

TEST(AppDesignTokensTest, ThemeWithoutTokensYieldsTheLightSet)
{
    AppThemeData theme;
    // An empty designTokens optional must still yield a full set.
    theme.designTokens.reset();
    EXPECT_EQ(AppDesignTokens::of(&theme), AppDesignTokens::light());
    EXPECT_EQ(AppDesignTokens::of(nullptr), AppDesignTokens::light());
}

TEST(AppDesignTokensTest, BuiltThemeCarriesTheLightSet)
{
    const AppThemeData theme = AppTheme::buildTheme();
    ASSERT_TRUE(theme.designTokens.has_value());
    EXPECT_EQ(*theme.designTokens, AppDesignTokens::light());
    EXPECT_EQ(theme.colorScheme.primary.rgba(), 0xFF007AFFu);
}

TEST(AppDesignTokensTest, ColoursKeepTheirAlpha)
{
    const AppDesignTokens& tokens = AppDesignTokens::light();
    EXPECT_EQ(tokens.warningContainer.rgba(), 0x14FF9500u);
    EXPECT_EQ(tokens.successBorder.rgba(), 0x3334C759u);
    EXPECT_EQ(tokens.dangerText.rgba(), 0xFFD70015u);
    ASSERT_EQ(tokens.shadowLg.count, 2u);
    EXPECT_EQ(tokens.shadowLg.layers[0].color.rgba(), 0x14000000u);
    EXPECT_EQ(tokens.shadowLg.layers[0].spreadRadius, -8);
    EXPECT_EQ(tokens.shadowSm.count, 1u);
}

// A target set that differs from the light one in every colour and shadow.
AppDesignTokens otherSet()
{
    AppDesignTokens other = AppDesignTokens::light();
    other.textSecondary = argb(0xFF000000);
    other.shadowSm = AppDesignTokens::light().shadowXl;
    other.shadowLg = AppDesignTokens::light().shadowSm;
    return other;
}

struct LerpCase {
    qreal t;
    bool shadowsFromTarget;
};

// Names a case by t alone in test output.
void PrintTo(const LerpCase& c, std::ostream* out)
{
    *out << "t=" << c.t;
}

class AppDesignTokensLerpTest : public testing::TestWithParam<LerpCase> {};

TEST_P(AppDesignTokensLerpTest, ShadowsSwitchWholeAtTheMiddle)
{
    const AppDesignTokens& light = AppDesignTokens::light();
    const AppDesignTokens other = otherSet();
    // At 0.49 both shadow sets still come from light; from 0.5 on, both come from the target.
    const AppDesignTokens blend = light.lerp(&other, GetParam().t);
    const AppDesignTokens& expected = GetParam().shadowsFromTarget ? other : light;
    EXPECT_EQ(blend.shadowSm, expected.shadowSm);
    EXPECT_EQ(blend.shadowLg, expected.shadowLg);
}

INSTANTIATE_TEST_SUITE_P(Blend, AppDesignTokensLerpTest,
                         testing::Values(LerpCase{0.0, false}, LerpCase{0.49, false}, LerpCase{0.5, true},
                                         LerpCase{1.0, true}));

TEST(AppDesignTokensTest, ColoursBlendLinearly)
{
    const AppDesignTokens& light = AppDesignTokens::light();
    const AppDesignTokens other = otherSet();
    EXPECT_EQ(light.lerp(&other, 0).textSecondary, light.textSecondary);
    EXPECT_EQ(light.lerp(&other, 1).textSecondary, other.textSecondary);
    // 0x6E = 110 halfway to 0 is 55.
    EXPECT_EQ(light.lerp(&other, 0.5).textSecondary.red(), 55);
    // A null target gives the light set unchanged, whatever t is.
    EXPECT_EQ(light.lerp(nullptr, 0.7), light);
}

struct SpeakerCase {
    int speaker;
    // Pointer to the member colour that the number should select.
    QColor AppDesignTokens::*entry;
};

void PrintTo(const SpeakerCase& c, std::ostream* out)
{
    *out << "speaker " << c.speaker;
}

class SpeakerColourTest : public testing::TestWithParam<SpeakerCase> {};

TEST_P(SpeakerColourTest, NumberPicksEntryModFive)
{
    const AppDesignTokens& tokens = AppDesignTokens::light();
    EXPECT_EQ(tokens.speakerColor(GetParam().speaker), tokens.*GetParam().entry);
}

// 7 picks the third entry (7 mod 5 = 2), and -1 and -6 both pick the fifth, so negative numbers
// wrap the same way.
INSTANTIATE_TEST_SUITE_P(Palette, SpeakerColourTest,
                         testing::Values(SpeakerCase{0, &AppDesignTokens::speakerColor1},
                                         SpeakerCase{4, &AppDesignTokens::speakerColor5},
                                         SpeakerCase{5, &AppDesignTokens::speakerColor1},
                                         SpeakerCase{7, &AppDesignTokens::speakerColor3},
                                         SpeakerCase{-1, &AppDesignTokens::speakerColor5},
                                         SpeakerCase{-6, &AppDesignTokens::speakerColor5}));

TEST(ShadowMarginsTest, RoomFollowsBlurSpreadAndOffset)
{
    // An empty shadow set needs no room.
    EXPECT_EQ(shadowMargins(AppShadowSet{}), QMargins());
    // shadowLg's first layer: blur 24 reaches ceil(3 * 14.3564) = 44, the
    // spread takes 8 back, the offset moves 8 from the top to the bottom.
    const QMargins lg = shadowMargins(AppDesignTokens::light().shadowLg);
    // Sides 44 - 8 = 36, top 44 - 8 - 8 = 28, bottom 44 - 8 + 8 = 44.
    EXPECT_EQ(lg, QMargins(36, 28, 36, 44));
}

} // namespace
} // namespace cf
