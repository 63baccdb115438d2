// What assistive tools see: each painted field of the page as a child of the page view of its
// own (role, name, value, state, place, actions), the keyboard's moves among them announced, and
// a name a person would say on every control of every window and dialog.
#include <QAccessible>
#include <QMenuBar>
#include <set>

#include "gui/DesktopProgram.h"
#include "gui/FieldEditors.h"
#include "gui/KeyboardShortcutsDialog.h"
#include "gui/PageAccessibility.h"
#include "gui/TAboutForm.h"
#include "gui/TConflictForm.h"
#include "gui/TNewPageForm.h"
#include "gui/TPasswordForm.h"
#include "gui/TSetPasswordForm.h"
#include "gui/TSettingsForm.h"
#include "gui/TSyncForm.h"
#include "tests/windows/Controls.h"
#include "tests/windows/ProgramFixture.h"

namespace dvel {
namespace {

// The accessibility events the page view sends while one is alive. (Qt itself passes events on
// only while a screen reader listens, which the offscreen platform never has.)
class EventRecorder {
 public:
  struct Event {
    QAccessible::Event type;
    QObject* object;
    int child;
  };
  EventRecorder() {
    events_ = &events;
    SetAccessibilityObserver(&EventRecorder::Record);
  }
  ~EventRecorder() {
    SetAccessibilityObserver(nullptr);
    events_ = nullptr;
  }
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;

  std::vector<Event> events;

 private:
  static void Record(QAccessibleEvent& event) {
    if (events_ != nullptr) events_->push_back({event.type(), event.object(), event.child()});
  }
  static inline std::vector<Event>* events_ = nullptr;
};

class AccessibilityTest : public ProgramTest {
 protected:
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(main()->windowHandle(), key, modifiers);
    QApplication::processEvents();
  }
  QAccessibleInterface* Page() { return QAccessible::queryAccessibleInterface(view()); }
};

TEST_F(AccessibilityTest, EachFieldIsAChildWithItsRoleNameValueAndState) {
  Start();
  OpenTemplate("Timesheet");
  book().ClickField(9);
  book().ChooseComboItem("08");
  QAccessibleInterface* page = Page();
  ASSERT_NE(page, nullptr);
  const int fields = static_cast<int>(book().Template().Fields.size());
  // The fields first, in template order, then the editor widgets.
  ASSERT_EQ(page->childCount(), fields + 5);
  struct Case {
    int field;
    QAccessible::Role role;
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {0, QAccessible::EditableText, "Title", "Timesheet 1"},
      {1, QAccessible::ComboBox, "Timesheet", ""},
      {2, QAccessible::StaticText, "Date:", ""},
      {3, QAccessible::ComboBox, "Date: day", ""},
      {9, QAccessible::ComboBox, "Start hour", "08"},
      {13, QAccessible::StaticText, "Hours time difference", "00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    QAccessibleInterface* field = page->child(c.field);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isValid());
    EXPECT_EQ(field->role(), c.role);
    EXPECT_EQ(field->text(QAccessible::Name), QString::fromUtf8(c.name));
    EXPECT_EQ(field->text(QAccessible::Value), QString::fromUtf8(c.value));
    EXPECT_EQ(field->parent(), page);
    EXPECT_EQ(page->indexOfChild(field), c.field);
    const TemplateField& f = book().Template().Fields[static_cast<std::size_t>(c.field)];
    const QRect rect(view()->mapToGlobal(QPoint(f.Left, f.Top)), QSize(f.Width, f.Height));
    EXPECT_EQ(field->rect(), rect);
    EXPECT_EQ(page->childAt(rect.center().x(), rect.center().y()), field);
    EXPECT_EQ(field->state().readOnly, c.role == QAccessible::StaticText);
  }
  // The editor widgets follow the fields, and stay themselves.
  QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(view()->Edit);
  EXPECT_GE(page->indexOfChild(edit), fields);
  EXPECT_EQ(page->child(page->indexOfChild(edit)), edit);
}

TEST_F(AccessibilityTest, ACheckBoxFieldSaysWhetherItIsTickedAndItsActionTicksIt) {
  Start();
  OpenTemplate("Tasks");
  QAccessibleInterface* box = Page()->child(3);
  ASSERT_EQ(box->role(), QAccessible::CheckBox);
  EXPECT_EQ(box->text(QAccessible::Name), "Done Task check box");
  EXPECT_TRUE(box->state().checkable);
  EXPECT_FALSE(box->state().checked);
  QAccessibleActionInterface* actions = box->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  actions->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(box->state().checked);
  EXPECT_EQ(book().Template().Fields[3].Value, "1");
  // A caption offers nothing to do.
  ASSERT_NE(Page()->child(2)->actionInterface(), nullptr);
  EXPECT_TRUE(Page()->child(2)->actionInterface()->actionNames().isEmpty());
}

// Tab moves among the same children: a field the page itself keeps the keys for is announced as
// the page's focused child; an editor that takes the keys carries the field's name.
TEST_F(AccessibilityTest, TabAnnouncesTheFieldTheKeysMoveTo) {
  Start();
  OpenTemplate("Tasks");
  EventRecorder recorder;
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);  // the first check box
  ASSERT_FALSE(recorder.events.empty());
  const EventRecorder::Event last = recorder.events.back();
  EXPECT_EQ(last.type, QAccessible::Focus);
  EXPECT_EQ(last.object, view());
  EXPECT_EQ(last.child, 3);
  QAccessibleInterface* box = Page()->child(3);
  EXPECT_EQ(Page()->focusChild(), box);
  EXPECT_TRUE(box->state().focused);

  recorder.events.clear();
  Key(Qt::Key_Tab);  // its task: the text editor takes the keys, and Qt announces it by its name
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_TRUE(view()->Edit->hasFocus());
  EXPECT_EQ(view()->Edit->accessibleName(), "Done Task text");
  EXPECT_FALSE(box->state().focused);
  EXPECT_TRUE(Page()->child(4)->state().focused);
}

// Every control a user can reach, in every window and dialog, has a name a person would say: not
// empty, and not the object name that only the code knows.
class NamesWalk {
 public:
  void Walk(QAccessibleInterface* node, const QString& path, int depth = 0) {
    if (node == nullptr || !node->isValid() || depth > 30) return;
    const QString name = node->text(QAccessible::Name).trimmed();
    const QString here =
        path + QStringLiteral(" / ") +
        (name.isEmpty() ? QStringLiteral("#%1").arg(static_cast<int>(node->role())) : name);
    if (kInteractive.count(node->role()) != 0) {
      ++controls;
      const QString object = node->object() != nullptr ? node->object()->objectName() : QString();
      if (name.isEmpty() || (!object.isEmpty() && name == object))
        unnamed << QStringLiteral("%1 (role %2, object \"%3\")")
                       .arg(here)
                       .arg(static_cast<int>(node->role()))
                       .arg(object);
    }
    for (int i = 0; i < node->childCount(); ++i) Walk(node->child(i), here, depth + 1);
  }
  void WalkWidget(QWidget* widget) {
    Walk(QAccessible::queryAccessibleInterface(widget),
         widget->windowTitle().isEmpty() ? widget->objectName() : widget->windowTitle());
  }

  int controls = 0;
  QStringList unnamed;

 private:
  inline static const std::set<QAccessible::Role> kInteractive = {
      QAccessible::PushButton,     QAccessible::CheckBox,     QAccessible::RadioButton,
      QAccessible::ComboBox,       QAccessible::EditableText, QAccessible::List,
      QAccessible::Tree,           QAccessible::Table,        QAccessible::SpinBox,
      QAccessible::Slider,         QAccessible::MenuItem,     QAccessible::ButtonMenu,
      QAccessible::ButtonDropDown, QAccessible::PageTab,      QAccessible::Link,
  };
};

TEST_F(AccessibilityTest, EveryControlOfEveryWindowAndDialogHasAName) {
  Start();
  NamesWalk walk;
  // The main window in each of its modes, with an editor open in the page view.
  walk.WalkWidget(main());
  Trigger(Control<QAction>(main(), "Index1"));
  walk.WalkWidget(main());
  OpenTemplate("Notes");
  book().ClickField(7);
  view()->OpenFieldEditor(FieldEditor::kMemo);
  walk.WalkWidget(main());
  for (QAction* action : main()->menuBar()->actions())
    if (action->menu() != nullptr) walk.WalkWidget(action->menu());
  // Each dialog, shown as it is when it comes up.
  for (QWidget* dialog : std::initializer_list<QWidget*>{
           program->SettingsForm, program->AboutForm, program->SetPasswordForm,
           program->PasswordForm, program->NewPageForm, program->SyncForm, program->ConflictForm}) {
    dialog->show();
    QApplication::processEvents();
    walk.WalkWidget(dialog);
    dialog->hide();
  }
  ModalAnswer<KeyboardShortcutsDialog> shortcuts([&](KeyboardShortcutsDialog* dialog) {
    walk.WalkWidget(dialog);
    dialog->reject();
  });
  Trigger(Control<QAction>(main(), "KeyboardShortcuts1"));
  // The page itself takes the keys too.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(view())->text(QAccessible::Name), "Page");
  EXPECT_GT(walk.controls, 60);
  EXPECT_TRUE(walk.unnamed.isEmpty()) << walk.unnamed.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace dvel
