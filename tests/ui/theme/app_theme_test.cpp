/*
 * Drives the application theme through real widgets. initTestCase applies the built theme to the
 * QApplication once, and every later slot relies on the palette, font, style sheet and tokens it
 * installs. The cases check those values, font fallback chains against installed faces, text style
 * sizes and weights, and button sizes. Then they grab or render widgets and read pixels to confirm
 * fills, focus rings, shadows, icons, progress bars, scroll bars, radios and sliders. Widgets
 * marked through setButtonVariant, setFormControlStyle and the other set helpers get the look, and
 * unmarked ones keep their own.
 */
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QTest>

#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/elevated_surface.h"

// Lets QTest data columns and QFETCH carry these enums.
Q_DECLARE_METATYPE(cf::AppTextStyle)
Q_DECLARE_METATYPE(cf::AppButtonVariant)
Q_DECLARE_METATYPE(cf::AppIcon)
Q_DECLARE_METATYPE(cf::AppSvgIcon)

namespace cf {

class AppThemeTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // No theme is current before apply, and one is after it.
        QVERIFY(!AppTheme::current());
        QApplication* app = qApp;
        AppTheme::apply(*app, AppTheme::buildTheme());
        QVERIFY(AppTheme::current());
    }

    void applyInstallsPaletteFontAndSheet()
    {
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), argb(0xFF007AFF));
        QCOMPARE(QApplication::font().families(), appFontFamilies());
        QCOMPARE(QApplication::font().pixelSize(), 15);
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("QPushButton")));
        QCOMPARE(AppDesignTokens::of(), AppDesignTokens::light());
    }

    // The chain keeps the designed families first; on this system the
    // Noto CJK face is what actually draws, so Chinese never shows boxes.
    void fontChainsResolveToInstalledFaces()
    {
        QCOMPARE(appFontFamilies().value(0), QStringLiteral("AlibabaPuHuiTi"));
        QVERIFY(appFontFamilies().contains(QStringLiteral("Noto Sans CJK SC")));
        // QFontInfo reports the face actually resolved, here the CJK fallback rather than the
        // first family in the chain.
        QCOMPARE(QFontInfo(appFont(AppTextStyle::body)).family(), QStringLiteral("Noto Sans CJK SC"));
        QCOMPARE(QFontInfo(appMonoFont(13)).family(), QStringLiteral("JetBrains Mono"));
        // inFontUcs4 confirms that the resolved body face has a glyph for the tested code point.
        QVERIFY(QFontMetrics(appFont(AppTextStyle::body)).inFontUcs4(0x4F1A));
    }

    // Emoji in titles, chat and notes must not draw as empty boxes.
    void emojiFaceEndsEveryChainAndIsInstalled()
    {
        QCOMPARE(appFontFamilies().last(), QStringLiteral("Noto Color Emoji"));
        QCOMPARE(appMonoFontFamilies().last(), QStringLiteral("Noto Color Emoji"));
        // Fails with a setup hint rather than a bare comparison when the emoji face is missing.
        QVERIFY2(QFontDatabase::hasFamily(QStringLiteral("Noto Color Emoji")),
                 "fonts-noto-color-emoji is not installed (tools/setup.sh)");
        QFont emoji = appFont(AppTextStyle::body);
        // The body font is narrowed to the emoji family alone, to check that this face resolves
        // and has the glyph.
        emoji.setFamily(appEmojiFontFamily());
        QCOMPARE(QFontInfo(emoji).family(), QStringLiteral("Noto Color Emoji"));
        QVERIFY(QFontMetrics(emoji).inFontUcs4(0x1F600));
    }

    void textStylesKeepTheirPairs_data()
    {
        QTest::addColumn<AppTextStyle>("style");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("weight");
        QTest::newRow("page title") << AppTextStyle::pageTitle << 30 << int(QFont::DemiBold);
        QTest::newRow("body") << AppTextStyle::body << 15 << int(QFont::Normal);
        QTest::newRow("label") << AppTextStyle::label << 13 << int(QFont::Medium);
        QTest::newRow("button") << AppTextStyle::button << 13 << int(QFont::DemiBold);
        QTest::newRow("caption") << AppTextStyle::caption << 12 << int(QFont::Normal);
    }

    // Every style keeps the full family chain and varies only pixel size and weight.
    void textStylesKeepTheirPairs()
    {
        QFETCH(AppTextStyle, style);
        QFETCH(int, pixels);
        QFETCH(int, weight);
        const QFont font = appFont(style);
        QCOMPARE(font.pixelSize(), pixels);
        QCOMPARE(int(font.weight()), weight);
        QCOMPARE(font.families(), appFontFamilies());
    }

    void buttonsHaveTheirMinimumSizeAndFont_data()
    {
        QTest::addColumn<AppButtonVariant>("variant");
        QTest::newRow("filled") << AppButtonVariant::filled;
        QTest::newRow("text") << AppButtonVariant::text;
        QTest::newRow("outlined") << AppButtonVariant::outlined;
    }

    // Each variant, even with a one-character label, reaches the 64 by 40 minimum and the 13 px
    // demi-bold button font.
    void buttonsHaveTheirMinimumSizeAndFont()
    {
        QFETCH(AppButtonVariant, variant);
        QPushButton button(QStringLiteral("好"));
        setButtonVariant(&button, variant);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        const QSize hint = button.sizeHint();
        QCOMPARE(hint.height(), 40);
        QCOMPARE(hint.width(), 64);
        QCOMPARE(button.font().pixelSize(), 13);
        QCOMPARE(int(button.font().weight()), int(QFont::DemiBold));
        QCOMPARE(QFontInfo(button.font()).family(), QStringLiteral("Noto Sans CJK SC"));
    }

    // The sheet styles only buttons given a variant: a bare button (a
    // navigation row built in code) keeps its height, and its labels
    // and the toolkit's own widgets are not painted in the primary colour.
    void aBareButtonKeepsTheSizeAndColoursSetInCode()
    {
        // The palette's ButtonText is onSurface, so unstyled buttons do not pick up the primary
        // colour.
        QCOMPARE(QApplication::palette().color(QPalette::ButtonText), AppColorScheme::of().onSurface);
        QWidget window;
        auto* row = new QPushButton(&window);
        row->setFlat(true);
        row->setMinimumHeight(64);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(4, 8, 4, 8);
        auto* title = new QLabel(QStringLiteral("录音管理"), row);
        layout->addWidget(title);
        auto* variant = new QPushButton(QStringLiteral("更换账号"), &window);
        setButtonVariant(variant, AppButtonVariant::text);
        variant->setFocusPolicy(Qt::NoFocus); // the focus frame is drawn in the primary colour
        row->setFocusPolicy(Qt::NoFocus);
        setButtonTextColor(variant, AppDesignTokens::of().textSecondary);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(row);
        column->addWidget(variant);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The flat row keeps its coded minimum height, and the label inside it gets its full hint
        // height.
        QVERIFY(row->height() >= 64);
        QVERIFY(title->height() >= title->sizeHint().height());
        QVERIFY(title->palette().color(QPalette::WindowText) != AppColorScheme::of().primary);
        QVERIFY(row->palette().color(QPalette::ButtonText) != AppColorScheme::of().primary);
        // No sheet rule starts a line with a bare QPushButton selector, so only buttons given a
        // variant are styled.
        QVERIFY(!qApp->styleSheet().contains(QRegularExpression(QStringLiteral("(^|\\n)QPushButton[ :{]"))));

        // The recoloured text button draws in its own colour, not the primary one.
        const QImage shot = variant->grab().toImage();
        bool primarySeen = false;
        bool ownSeen = false;
        // Every pixel is scanned: no pixel may equal the primary colour exactly, and at least one
        // must be textSecondary.
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                primarySeen |= pixel == AppColorScheme::of().primary;
                ownSeen |= pixel == AppDesignTokens::of().textSecondary;
            }
        }
        QVERIFY(!primarySeen);
        QVERIFY(ownSeen);
    }

    // A multi-line form field has the fill of the single-line ones and, sized by plainTextFieldHeight it shows exactly
    // its lines, without a spare blank one and without scrolling.
    void multiLineFieldLooksLikeTheSingleLineOne()
    {
        QWidget window;
        auto* field = new QPlainTextEdit(&window);
        setFormControlStyle(field);
        field->setPlainText(QStringLiteral("一、回顾上季度支出\n二、确定预算上限"));
        // plainTextFieldHeight for two lines makes the field fit them, so nothing scrolls and a
        // third line does not fit.
        field->setFixedSize(400, plainTextFieldHeight(field, 2));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(field->verticalScrollBar()->maximum(), 0);
        QVERIFY(field->viewport()->height() < 3 * field->fontMetrics().lineSpacing());
        const QImage shot = field->grab().toImage();
        // A pixel just above the bottom edge shows the surfaceSubtle fill shared with single-line
        // fields.
        QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() - 3), AppDesignTokens::of().surfaceSubtle);
    }

    void elevatedSurfacePaintsBothShadowLayers()
    {
        ElevatedSurface card;
        card.setShadow(AppDesignTokens::light().shadowLg);
        card.setCornerRadius(16);
        card.setBorder(argb(0xFFE5E5EA));
        card.resize(300, 200);
        const QRect surface = card.surfaceRect();
        // The surface is inset by the shadowLg margins of 36 at the sides, 28 on top and 44 below,
        // leaving 228 by 128.
        QCOMPARE(surface, QRect(QPoint(36, 28), QSize(300 - 72, 200 - 72)));

        QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Rendering into a transparent image lets the shadow's alpha be read directly.
        card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const auto alphaAt = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };
        // Inside: the opaque white surface.
        QCOMPARE(image.pixel(surface.center()), qRgb(255, 255, 255));
        // The shadow falls below the card more than above it, and fades out.
        const int x = surface.center().x();
        // The downward offset makes the shadow denser six pixels below the surface than six above
        // it.
        QVERIFY(alphaAt(x, surface.bottom() + 6) > alphaAt(x, surface.top() - 6));
        QVERIFY(alphaAt(x, surface.bottom() + 6) > 0);
        // The bottom row lies at the outer margin edge, where the blur has faded to nothing.
        QCOMPARE(alphaAt(x, card.height() - 1), 0);
    }

    void iconsDrawTheirGlyph_data()
    {
        QTest::addColumn<AppIcon>("icon");
        for (AppIcon icon : {AppIcon::checkCircle, AppIcon::errorOutline, AppIcon::image, AppIcon::recordDot,
                             AppIcon::eventNote, AppIcon::uploadFile, AppIcon::audioFile, AppIcon::documentOutline,
                             AppIcon::folderOpenOutline, AppIcon::warningRounded, AppIcon::pauseCircleOutline,
                             AppIcon::sparkle})
            QTest::newRow(QByteArray::number(int(icon)).constData()) << icon;
    }

    void iconsDrawTheirGlyph()
    {
        QFETCH(AppIcon, icon);
        // The icon is drawn in red at 24 px, and only pixels above half alpha count as ink.
        const QImage image = appIconPixmap(icon, 24, Qt::red).toImage();
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                painted += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        // Some ink, but not a filled square.
        QVERIFY(painted > 20);
        // The ink must cover under three quarters of the 576 pixels.
        QVERIFY(painted < 24 * 24 * 3 / 4);
    }

    void svgIconsLoadFromTheResources_data()
    {
        QTest::addColumn<AppSvgIcon>("icon");
        for (AppSvgIcon icon : {AppSvgIcon::chevronLeft, AppSvgIcon::chevronRight, AppSvgIcon::close, AppSvgIcon::swap,
                                AppSvgIcon::globe, AppSvgIcon::refresh, AppSvgIcon::logout, AppSvgIcon::personRemove,
                                AppSvgIcon::shield, AppSvgIcon::check, AppSvgIcon::pause, AppSvgIcon::pauseCircle,
                                AppSvgIcon::play, AppSvgIcon::stop, AppSvgIcon::mic, AppSvgIcon::micOff,
                                AppSvgIcon::people, AppSvgIcon::error, AppSvgIcon::add, AppSvgIcon::send,
                                AppSvgIcon::link, AppSvgIcon::copy, AppSvgIcon::moreVert, AppSvgIcon::edit,
                                AppSvgIcon::deleteOutline, AppSvgIcon::search, AppSvgIcon::forum,
                                AppSvgIcon::doubleArrowLeft, AppSvgIcon::doubleArrowRight, AppSvgIcon::psychology,
                                AppSvgIcon::download, AppSvgIcon::share, AppSvgIcon::description,
                                AppSvgIcon::sparkle, AppSvgIcon::lock, AppSvgIcon::storage,
                                AppSvgIcon::descriptionFilled, AppSvgIcon::forumFilled})
            QTest::newRow(qPrintable(appSvgIconPath(icon))) << icon;
    }

    // Each icon comes from its resource and takes the colour asked for.
    void svgIconsLoadFromTheResources()
    {
        QFETCH(AppSvgIcon, icon);
        QVERIFY(QFile::exists(appSvgIconPath(icon)));
        const QColor colour = AppDesignTokens::of().textSecondary;
        // At device pixel ratio 2.0 the image is 48 by 48 pixels, while the device-independent
        // size stays 24 by 24.
        const QPixmap pixmap = appSvgIconPixmap(icon, 24, colour, 2.0);
        QVERIFY(!pixmap.isNull());
        QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(24, 24));
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Anti-aliased edge pixels below alpha 250 are skipped; every fully inked pixel
                // must be exactly the asked colour.
                if (pixel.alpha() < 250)
                    continue;
                ++inked;
                QCOMPARE(pixel.rgb(), colour.rgb());
            }
        }
        QVERIFY(inked > 40);
        // The ink must cover under half the image area.
        QVERIFY(inked < image.width() * image.height() / 2);
        // The icon set must also yield a pixmap for the disabled mode.
        QVERIFY(!appSvgIconSet(icon, 16, colour).pixmap(16, QIcon::Disabled).isNull());
    }

    // The marked field is filled and outlined and wears a primary ring while
    // focused; a field nobody marked (a toolkit dialog's) keeps its own look.
    void aStyledFieldShowsItsRingWhileFocused()
    {
        QWidget window;
        auto* styled = new QLineEdit(&window);
        setFormControlStyle(styled);
        auto* bare = new QLineEdit(&window);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(styled);
        column->addWidget(bare);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        bare->setFocus();
        // Focus goes to the unstyled field first, so the styled one is grabbed at rest.
        QVERIFY(QTest::qWaitFor([&] { return bare->hasFocus(); }));

        const int middle = styled->height() / 2;
        const QImage resting = styled->grab().toImage();
        // At rest, the edge column is the outlineVariant border and column 6 is the surfaceSubtle
        // fill, which the bare field lacks.
        QCOMPARE(resting.pixelColor(0, middle), AppColorScheme::of().outlineVariant);
        QCOMPARE(resting.pixelColor(6, middle), AppDesignTokens::of().surfaceSubtle);
        QVERIFY(bare->grab().toImage().pixelColor(6, bare->height() / 2) != AppDesignTokens::of().surfaceSubtle);

        styled->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return styled->hasFocus(); }));
        const QImage focused = styled->grab().toImage();
        // When focused, columns 0 and 1 both turn primary, a ring over the border, while the fill
        // inside stays.
        QCOMPARE(focused.pixelColor(0, middle), AppColorScheme::of().primary);
        QCOMPARE(focused.pixelColor(1, middle), AppColorScheme::of().primary);
        QCOMPARE(focused.pixelColor(6, middle), AppDesignTokens::of().surfaceSubtle);
    }

    // A keyboard user sees which filled button holds the focus, and the
    // ring does not change the button's size.
    void aFilledButtonShowsAClearRingWhileFocusedAtTheSameSize()
    {
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("开始会议"), &window);
        setButtonVariant(button, AppButtonVariant::filled);
        auto* other = new QPushButton(QStringLiteral("暂存"), &window);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(button);
        column->addWidget(other);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // Focus starts on the bare button, so the filled one's resting edge can be read first.
        other->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return other->hasFocus(); }));
        const QSize resting = button->sizeHint();
        const int middle = button->height() / 2;
        QCOMPARE(button->grab().toImage().pixelColor(0, middle), AppColorScheme::of().primary);
        button->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return button->hasFocus(); }));
        // The ring must not change the size hint.
        QCOMPARE(button->sizeHint(), resting);
        const QImage focused = button->grab().toImage();
        // When focused, the edge columns turn onPrimaryContainer, where at rest they were primary.
        QCOMPARE(focused.pixelColor(0, middle), AppColorScheme::of().onPrimaryContainer);
        QCOMPARE(focused.pixelColor(1, middle), AppColorScheme::of().onPrimaryContainer);
    }

    void aLinearProgressBarIsAFlatFillOnATrack()
    {
        QProgressBar bar;
        setLinearProgressStyle(&bar);
        bar.setRange(0, 100);
        bar.setValue(50);
        // Only the width is chosen here; the check below shows the style settles the height at 6.
        bar.resize(200, bar.height());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.height(), 6);
        const QImage image = bar.grab().toImage();
        const int middle = image.height() / 2;
        // No stripes: the filled half is one colour throughout.
        for (int x = 10; x < 90; x += 7)
            QCOMPARE(image.pixelColor(x, middle), AppColorScheme::of().primary);
        // At 150 of 200 pixels, past the 50 percent fill, the bar shows the secondaryContainer
        // track.
        QCOMPARE(image.pixelColor(150, middle), AppColorScheme::of().secondaryContainer);
    }

    // The handle must read darker than its track, not the other way round.
    void styledScrollBarsDrawADarkHandleOnAClearTrack()
    {
        QScrollArea area;
        setScrollBarStyle(&area);
        auto* content = new QWidget;
        content->setFixedSize(150, 2000);
        area.setWidget(content);
        area.resize(200, 300);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QScrollBar* bar = area.verticalScrollBar();
        QVERIFY(bar->isVisible());
        // The style makes the bar 10 pixels wide.
        QCOMPARE(bar->width(), 10);
        // The bar's geometry is in its parent's coordinates, so it is shifted by the parent's
        // position before grabbing from the area.
        const QImage image = area.grab(bar->geometry().translated(bar->parentWidget()->pos())).toImage();
        // At value 0 the handle sits at the top, so row 10 falls on the handle and 10 rows above
        // the bottom on the track.
        const QColor handle = image.pixelColor(image.width() / 2, 10);
        const QColor track = image.pixelColor(image.width() / 2, image.height() - 10);
        QCOMPARE(track, QColor(Qt::white));
        // The handle's lightness must be more than 40 below that of the white track.
        QVERIFY(handle.lightness() < track.lightness() - 40);
    }

    void styledRadiosAndSlidersFillWithThePrimaryColour()
    {
        QWidget window;
        auto* radio = new QRadioButton(QStringLiteral("简洁"), &window);
        setFormControlStyle(radio);
        auto* slider = new QSlider(Qt::Horizontal, &window);
        setFormControlStyle(slider);
        slider->setRange(0, 100);
        slider->setValue(50);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(radio);
        column->addWidget(slider);
        window.resize(300, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QStyleOptionButton option;
        option.initFrom(radio);
        // Centre of the indicator rectangle as the style computes it, read before and after
        // checking the radio.
        const QPoint dot = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio).center();
        // Unchecked, the dot shows the surface colour; checked, it shows primary.
        QCOMPARE(radio->grab().toImage().pixelColor(dot), AppColorScheme::of().surface);
        radio->setChecked(true);
        QCOMPARE(radio->grab().toImage().pixelColor(dot), AppColorScheme::of().primary);

        const QImage track = slider->grab().toImage();
        const int middle = slider->height() / 2;
        // At value 50, one fifth of the width lies in the filled part and four fifths in the
        // remaining track.
        QCOMPARE(track.pixelColor(slider->width() / 5, middle), AppColorScheme::of().primary);
        QCOMPARE(track.pixelColor(slider->width() * 4 / 5, middle), AppColorScheme::of().secondaryContainer);
    }
};

} // namespace cf

QTEST_MAIN(cf::AppThemeTest)
#include "app_theme_test.moc"
