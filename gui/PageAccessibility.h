#pragma once

#include <QAccessibleWidget>
#include <QPointer>
#include <vector>

namespace dvel {

class PageView;

// The page's fields are painted, not widgets: assistive tools see each one as a child of the page
// view of its own, with the role of its kind, its value, and its label (or what a person would
// call it) as its name. The page view's children are its fields in template order, then its
// editor widgets; Tab goes through the same fields.

// Makes the page view known to Qt's accessibility as the interface below (once per program).
void InstallPageAccessibility();

// Sends what the page tells assistive tools (the keyboard's field, a box ticked). Qt passes it on
// only while a screen reader listens; `observer`, when set, sees every event all the same (tests).
void NotifyAccessibility(QAccessibleEvent& event);
using AccessibilityObserver = void (*)(QAccessibleEvent& event);
void SetAccessibilityObserver(AccessibilityObserver observer);

class PageViewAccessible : public QAccessibleWidget {
 public:
  explicit PageViewAccessible(PageView* view);
  ~PageViewAccessible() override;
  PageViewAccessible(const PageViewAccessible&) = delete;
  PageViewAccessible& operator=(const PageViewAccessible&) = delete;

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

 private:
  PageView* View() const;
  int FieldCount() const;

  // The fields' interfaces, made when first asked for and kept in Qt's cache by their ids.
  mutable std::vector<QAccessible::Id> fields_;
};

// One field of the page: valid while the page shows a template with that many fields.
class FieldAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  FieldAccessible(PageView* view, int index);

  bool isValid() const override;
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::Role role() const override;
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  QStringList actionNames() const override;
  void doAction(const QString& name) override;
  QStringList keyBindingsForAction(const QString& name) const override;

  int Index() const { return index_; }

 private:
  QPointer<PageView> view_;
  int index_;
};

}  // namespace dvel
