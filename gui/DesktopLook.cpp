/*
 * Sets up the program's look and gives the dialogs small shared helpers. ApplyDesktopLook wraps
 * Fusion in DesktopStyle, which removes the menu bar's gaps and narrows its items. ContrastRatio
 * backs ReadableBackground, a helper object parented to its widget. It watches both that widget
 * and the application, and picks the widget's background again on every palette change and every
 * show. The other helpers each act once on the widget they are given.
 */
#include "gui/DesktopLook.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFont>
#include <QIcon>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "gui/PagePrinting.h"
#include "gui/QtText.h"
#include "user/AppSettings.h"

namespace dvel {

namespace {

class DesktopStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    // Zero spacing and margin make the menu bar items touch, with no gap between or around them.
    if (metric == PM_MenuBarItemSpacing || metric == PM_MenuBarHMargin) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

  // Menu bar items a little narrower than the style makes them, so that the seven menus fit the
  // page view side by side.
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    // Five pixels off each item; across seven menus that is 35 pixels.
    if (type == CT_MenuBarItem) result.rwidth() -= kMenuBarItemTrim;
    return result;
  }

 private:
  static constexpr int kMenuBarItemTrim = 5;
};

}  // namespace

void ApplyDesktopLook(QApplication& app) {
  // The proxy wraps Fusion, and the application takes the style over from here.
  app.setStyle(new DesktopStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
  app.setFont(DesktopFont());
  app.setWindowIcon(QIcon(QStringLiteral(":/dvel/dvel.png")));
}

double ContrastRatio(const QColor& a, const QColor& b) {
  // Relative luminance: each channel is made linear (straight division below the threshold, the
  // 2.4 power above it) and weighted, with green counting most; white gives 1, black 0.
  const auto luminance = [](const QColor& c) {
    const auto linear = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  // The lighter luminance goes on top, so the ratio is at least 1. White on black gives (1 + 0.05)
  // / (0 + 0.05) = 21; two equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

// Chooses a widget's background again when the application's palette changes (the user switched
// themes) and whenever it is shown.
class ReadableBackground : public QObject {
 public:
  ReadableBackground(QWidget* widget, QPalette::ColorRole background, const QColor& color,
                     QPalette::ColorRole text)
      : QObject(widget), widget_(widget), background_(background), color_(color), text_(text) {
    // The object is a child of the widget, so it is deleted with it, and both filters go with it.
    widget->installEventFilter(this);
    // The application hears of a new palette even while the window was never shown.
    QCoreApplication::instance()->installEventFilter(this);
    Apply();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if ((watched == QCoreApplication::instance() &&
         event->type() == QEvent::ApplicationPaletteChange) ||
        (watched == widget_ && event->type() == QEvent::Show))
      Apply();
    // False lets every event go on to its normal handling; the object only looks.
    return false;
  }

 private:
  void Apply() {
    // The application's palette for this widget, not the widget's own, which Apply has already
    // changed. So the text is always checked against the theme.
    const QPalette theme = QApplication::palette(widget_);
    QPalette palette = widget_->palette();
    const bool readable = ContrastRatio(theme.color(text_), color_) >= kReadableContrast;
    // Under a dark theme with light text on light blue, the ratio falls below 4.5, and the theme's
    // own background is put back.
    palette.setColor(background_, readable ? color_ : theme.color(background_));
    widget_->setPalette(palette);
  }

  QWidget* widget_;
  QPalette::ColorRole background_;
  QColor color_;
  QPalette::ColorRole text_;
};

}  // namespace

void UseColorWhereReadable(QWidget* widget, QPalette::ColorRole background, const QColor& color,
                           QPalette::ColorRole text) {
  // The caller keeps no pointer; the widget owns the object.
  new ReadableBackground(widget, background, color, text);
}

void UseFormColor(QWidget* form) {
  UseColorWhereReadable(form, QPalette::Window, ColorFromRef(AppSettings::kDefaultBackgroundColor),
                        QPalette::WindowText);
  // Without this, a widget that is not a window would not paint its Window role, and the colour
  // would not show.
  form->setAutoFillBackground(true);
}

void CentreOnScreen(QWidget* window) {
  // A window with no screen yet is left where it is.
  if (window->screen() == nullptr) return;
  QRect frame = window->frameGeometry();
  // Frame geometry includes the window decorations, so the whole outer frame is centred in the
  // usable area.
  frame.moveCenter(window->screen()->availableGeometry().center());
  window->move(frame.topLeft());
}

void ShowKindIcon(QAbstractButton* button, QStyle::StandardPixmap kind) {
  QStyle* style = button->style();
  if (style->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons, nullptr, button))
    button->setIcon(style->standardIcon(kind, nullptr, button));
}

void SetUpOkCancel(QDialogButtonBox* box, const char* ok_name, const char* cancel_name) {
  // The box must already hold both standard buttons, because button() is used without a check.
  const struct {
    QDialogButtonBox::StandardButton which;
    const char* name;
    QString caption;
  } buttons[] = {{QDialogButtonBox::Ok, ok_name, QStringLiteral("OK")},
                 {QDialogButtonBox::Cancel, cancel_name, QStringLiteral("Cancel")}};
  for (const auto& b : buttons) {
    QPushButton* button = box->button(b.which);
    button->setObjectName(QString::fromLatin1(b.name));
    button->setText(b.caption);
    button->setFixedSize(75, 25);
  }
}

QString PlainTextTip(const QString& text) {
  // Only text that Qt would read as markup is escaped, so "<b>" shows as it is written.
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

}  // namespace dvel
