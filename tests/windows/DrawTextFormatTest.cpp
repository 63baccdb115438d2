// The text-drawing flags of the templates, read for Qt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "gui/DrawTextFormat.h"

namespace dvel {
namespace {

// Each format word is turned into Qt alignment and text flags, an elide mode and whether anything
// is drawn at all.
TEST(DrawTextFormatTest, FlagsAsQtReadsThem) {
  // Mnemonics are shown by default; only the no-prefix and hide-prefix bits change that.
  constexpr int kShow = Qt::TextShowMnemonic;
  struct Case {
    std::uint32_t format;
    int flags;
    Qt::TextElideMode elide;
    bool draw;
  } cases[] = {
      {0, Qt::AlignLeft | Qt::AlignTop | kShow, Qt::ElideNone, true},
      {kDtCenter | kDtVCenter | kDtSingleLine,
       Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine | kShow, Qt::ElideNone, true},
      {kDtRight | kDtBottom | kDtSingleLine,
       Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine | kShow, Qt::ElideNone, true},
      // Vertical placement needs a single line.
      {kDtVCenter | kDtBottom, Qt::AlignLeft | Qt::AlignTop | kShow, Qt::ElideNone, true},
      {kDtWordBreak, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | kShow, Qt::ElideNone, true},
      {kDtWordBreak | kDtSingleLine, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | kShow,
       Qt::ElideNone, true},
      {kDtNoPrefix, Qt::AlignLeft | Qt::AlignTop, Qt::ElideNone, true},
      {kDtHidePrefix, Qt::AlignLeft | Qt::AlignTop | Qt::TextHideMnemonic, Qt::ElideNone, true},
      {kDtNoClip | kDtExpandTabs,
       Qt::AlignLeft | Qt::AlignTop | kShow | Qt::TextDontClip | Qt::TextExpandTabs, Qt::ElideNone,
       true},
      {kDtEndEllipsis, Qt::AlignLeft | Qt::AlignTop | kShow, Qt::ElideRight, true},
      {kDtWordEllipsis, Qt::AlignLeft | Qt::AlignTop | kShow, Qt::ElideRight, true},
      {kDtPathEllipsis, Qt::AlignLeft | Qt::AlignTop | kShow, Qt::ElideMiddle, true},
      {kDtCalcRect, Qt::AlignLeft | Qt::AlignTop | kShow, Qt::ElideNone, false},
      // With a tab stop, bits 8 to 15 are the tab size: here 12 (0x0C00), not "calc rect" and
      // "no prefix".
      {kDtTabStop | kDtExpandTabs | 0x0C00,
       Qt::AlignLeft | Qt::AlignTop | kShow | Qt::TextExpandTabs, Qt::ElideNone, true},
  };
  for (const Case& c : cases) {
    const DrawTextPlan plan = PlanDrawText(QStringLiteral("x"), c.format);
    // The format is printed in hex, so a failing row can be matched to its bits.
    EXPECT_EQ(plan.flags, c.flags) << std::hex << c.format;
    EXPECT_EQ(plan.elide, c.elide) << std::hex << c.format;
    EXPECT_EQ(plan.draw, c.draw) << std::hex << c.format;
  }
  // The right-to-left bit sets only the plan's rtl flag, checked apart from the table.
  EXPECT_TRUE(PlanDrawText(QStringLiteral("x"), kDtRtlReading).rtl);
}

TEST(DrawTextFormatTest, LineBreaksOfEveryKind) {
  // CR LF, a lone CR and a lone LF each become one "\n".
  EXPECT_EQ(PlanDrawText(QStringLiteral("a\r\nb\rc\nd"), 0).text, QStringLiteral("a\nb\nc\nd"));
  // With single line set, a line break becomes a space instead.
  EXPECT_EQ(PlanDrawText(QStringLiteral("a\r\nb"), kDtSingleLine).text, QStringLiteral("a b"));
}

class DrawnTextTest : public ::testing::Test {
 protected:
  // Draws on a 100 by 20 white image in the application font; by default the text box starts 10
  // pixels in, so ink outside it can be seen.
  QImage Draw(const QString& text, std::uint32_t format, QRect rect = QRect(10, 2, 60, 16)) {
    QImage image(100, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(QApplication::font());
    painter.setPen(Qt::black);
    DrawFormattedText(painter, rect, text, format);
    return image;
  }
  // Scans every pixel; any non-white pixel outside the rectangle means the text was not clipped.
  static bool InkOutside(const QImage& image, const QRect& rect) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (!rect.contains(x, y) && image.pixelColor(x, y) != Qt::white) return true;
    return false;
  }
};

TEST_F(DrawnTextTest, AmpersandsAsTheCallDrawsThem) {
  // "&&" draws one "&"; "&b" underlines b, which "hide prefix" leaves out.
  EXPECT_EQ(Draw(QStringLiteral("a&&b"), 0), Draw(QStringLiteral("a&b"), kDtNoPrefix));
  EXPECT_EQ(Draw(QStringLiteral("&b"), kDtHidePrefix), Draw(QStringLiteral("b"), kDtNoPrefix));
  // Without flags "&b" underlines the b, so it differs from a plain "b".
  EXPECT_NE(Draw(QStringLiteral("&b"), 0), Draw(QStringLiteral("b"), kDtNoPrefix));
  // With no-prefix the ampersand is drawn as a character, so "a&b" must differ from "ab".
  EXPECT_EQ(Draw(QStringLiteral("a&b"), kDtNoPrefix) == Draw(QStringLiteral("ab"), kDtNoPrefix),
            false);
}

TEST_F(DrawnTextTest, TextStaysInItsRectangleUnlessNoClip) {
  const QRect rect(10, 2, 30, 16);
  const QString text = QStringLiteral("a text far too long for its field");
  // Clipped text in a 30-pixel box leaves no ink outside it; with no-clip the long text spills
  // past.
  EXPECT_FALSE(InkOutside(Draw(text, kDtSingleLine | kDtVCenter, rect), rect));
  EXPECT_TRUE(InkOutside(Draw(text, kDtSingleLine | kDtVCenter | kDtNoClip, rect), rect));
  // Calc-rect measures only, so the image matches one where nothing was drawn.
  EXPECT_TRUE(Draw(text, kDtCalcRect, rect) == Draw(QString(), 0, rect));
}

TEST_F(DrawnTextTest, EndEllipsisShowsDots) {
  const QRect rect(0, 2, 60, 16);
  const QString text = QStringLiteral("a text far too long for its field");
  // The long text draws differently once dots replace its end.
  EXPECT_NE(Draw(text, kDtSingleLine, rect), Draw(text, kDtSingleLine | kDtEndEllipsis, rect));
  // "ab" fits in 60 pixels, so end ellipsis leaves its drawing unchanged.
  EXPECT_EQ(Draw(QStringLiteral("ab"), kDtSingleLine, rect),
            Draw(QStringLiteral("ab"), kDtSingleLine | kDtEndEllipsis, rect));
}

}  // namespace
}  // namespace dvel
