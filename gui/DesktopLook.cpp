#include "gui/DesktopLook.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>

#include "gui/QtText.h"
#include "user/AppSettings.h"

namespace dvel {

namespace {

class DesktopStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_MenuBarItemSpacing || metric == PM_MenuBarHMargin) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

  // Menu titles a little closer than Fusion sets them: in the page view's narrow window the List
  // menu stays in sight beside the Help menu's "»" (and on the offscreen platform all seven fit).
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                         const QWidget* widget) const override {
    QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
    if (type == CT_MenuBarItem) size.setWidth(std::max(contents.width() + 4, size.width() - 4));
    return size;
  }
};

}  // namespace

void ApplyDesktopLook(QApplication& app) {
  app.setStyle(new DesktopStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  app.setFont(font);
  app.setWindowIcon(QIcon(QStringLiteral(":/dvel/dvel.png")));
}

void UseFormColor(QWidget* form) {
  QPalette palette = form->palette();
  palette.setColor(QPalette::Window, ColorFromRef(AppSettings::kDefaultBackgroundColor));
  form->setPalette(palette);
  form->setAutoFillBackground(true);
}

void CentreOnScreen(QWidget* window) {
  if (window->screen() == nullptr) return;
  QRect frame = window->frameGeometry();
  frame.moveCenter(window->screen()->availableGeometry().center());
  window->move(frame.topLeft());
}

void ShowKindIcon(QAbstractButton* button, QStyle::StandardPixmap kind) {
  QStyle* style = button->style();
  if (style->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons, nullptr, button))
    button->setIcon(style->standardIcon(kind, nullptr, button));
}

QString PlainTextTip(const QString& text) {
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

}  // namespace dvel
