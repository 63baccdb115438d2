// A user's walk through the page view: seeded random sequences of what a user does (clicks on
// fields, Tab, Shift+Tab and Escape, typing, the choice lists and choosers, the Edit and List
// commands, Ctrl+S and Ctrl+N, the index's Go To Page, Exit and a new start), with input delivered
// to the window as real input is. After every step the page database on disk, the page shown and
// the open editor are checked against a plain model of what each page should hold. A failure names
// its seed and step, so that it replays.
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <sstream>

#include "gui/FieldEditors.h"
#include "gui/IndexPage.h"
#include "gui/QtText.h"
#include "pages/ComputedTimes.h"
#include "pages/FieldNavigation.h"
#include "pages/ListLines.h"
#include "pages/PageRecord.h"
#include "tests/windows/Controls.h"
#include "tests/windows/ProgramFixture.h"
#include "tests/windows/StoredPages.h"

namespace dvel {
namespace {

// The fields whose click or Tab opens an editor that takes typing or a choice.
bool OpensAnEditor(std::int32_t kind) {
  switch (kind) {
    case kKindText:
    case kKindMemo:
    case kKindDay:
    case kKindMonth:
    case kKindYear:
    case kKindHour:
    case kKindMinute:
      return true;
    default:
      return false;
  }
}

constexpr int kSeeds = 8;
constexpr int kStepsPerSeed = 300;

// The model's name of a page: titles that the store takes for one page section (letter case,
// "/" against "_") give one key. The walk's titles are ASCII apart from lower-case accents.
std::string PageKey(const std::string& title) {
  std::string key = MapSectionName(title);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

struct ModelPage {
  std::vector<std::string> values;  // one per template field
};

// What the user expects: the pages of each template, and the page on screen.
struct Model {
  std::map<std::string, std::map<std::string, ModelPage>> stored;  // template, key
  std::string shown_template;
  std::vector<std::string> shown;  // the values on screen, one per field
  std::string shown_key;           // the stored page shown; empty for the empty page
  bool modified = false;
  std::optional<int> current;  // the field clicked last
  std::optional<int> editing;  // the field a text, memo or choice editor is open on
};

class EditingWalkTest : public ProgramTest {
 protected:
  // ---- Input, delivered to the window ----
  QWindow* Window() { return main()->windowHandle(); }
  void ClickAt(QWidget* widget, QPoint at) {
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(main(), at));
    QApplication::processEvents();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Window(), key, modifiers);
    QApplication::processEvents();
  }
  void TypeChar(QChar ch) {
    QTest::sendKeyEvent(QTest::Click, Window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }

  // ---- The walk ----
  void Walk(unsigned seed) {
    rng_.seed(seed);
    Start();
    Trigger(Control<QAction>(main(), "Pages1"));
    TemplateShown();
    for (step_ = 0; step_ < kStepsPerSeed && !::testing::Test::HasFailure(); ++step_) {
      Step();
      ComputeShown();
      Check();
    }
    if (::testing::Test::HasFailure())
      ADD_FAILURE() << "seed " << seed << ", step " << step_ << ": " << last_;
  }

  void Step() {
    // A user mostly goes on with what is open: types into an editor, picks from a list.
    if (TextEditorOpen() && Pick(2) == 0) return TypeIntoEditor();
    if ((view()->Combo->isVisible() || view()->RecordCombo->isVisible() ||
         view()->PagesListbox->isVisible()) &&
        Pick(2) == 0)
      return ChooseFromOpenList();
    const int roll = Pick(100);
    if (roll < 23) return ClickAField();
    if (roll < 28) return TabToAField();
    if (roll < 30) return EscapeTheEditor();
    if (roll < 52) return TypeIntoEditor();
    if (roll < 55) return TypeWithoutEditor();
    if (roll < 63) return ChooseFromOpenList();
    if (roll < 71) return Save();
    if (roll < 76) return NewPage();
    if (roll < 79) return DeletePage();
    if (roll < 89) return ListCommand();
    if (roll < 94) return GoToFromIndex();
    if (roll < 97) return SwitchMode();
    return ExitAndStartAgain();
  }

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  template <typename T>
  const T& PickOf(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(Pick(static_cast<int>(items.size())))];
  }

  const PageTemplate& Tmpl() { return book().Template(); }
  const TemplateField& FieldAt(int i) { return Tmpl().Fields.at(static_cast<std::size_t>(i)); }
  std::vector<QWidget*> Editors() {
    return {view()->Edit, view()->Memo, view()->Combo, view()->RecordCombo, view()->PagesListbox};
  }
  bool AnyEditorShown() {
    for (QWidget* w : Editors())
      if (w->isVisible()) return true;
    return false;
  }
  bool TextEditorOpen() { return view()->Edit->isVisible() || view()->Memo->isVisible(); }

  // A key reached an open text or memo editor: the page counts as edited, as any key in them
  // does, even one that changes nothing.
  void KeyReachedEditor() {
    if (model_.editing && TextEditorOpen()) model_.modified = true;
  }

  void ClickAField() {
    if (!main()->Modes.PagesMode() || Tmpl().Fields.empty()) return;
    // Mostly the fields that take a value, now and then any field at all.
    std::vector<int> fields;
    for (const TemplateField& f : Tmpl().Fields)
      if (f.IsValueBearing() || f.Kind == kKindPageSelector || f.Kind == kKindTemplateChooser ||
          Pick(4) == 0)
        fields.push_back(f.Index);
    if (fields.empty()) return;
    const int index = PickOf(fields);
    const TemplateField& f = FieldAt(index);
    if (f.Width < 3 || f.Height < 3) return;
    const QPoint at(f.Left + 1 + Pick(f.Width - 2), f.Top + 1 + Pick(f.Height - 2));
    // Only where the page itself is under the pointer: an open editor there takes the click.
    for (QWidget* w : Editors())
      if (w->isVisible() && w->geometry().contains(at)) return;
    last_ = "click field " + std::to_string(index);
    model_.editing.reset();
    model_.current = index;
    if (OpensAnEditor(f.Kind)) model_.editing = index;
    switch (f.Kind) {
      case kKindCheckBox: {
        std::string& v = model_.shown[static_cast<std::size_t>(index)];
        v = v == "1" ? "0" : "1";
        model_.modified = true;
        break;
      }
      default:
        break;
    }
    ClickAt(view(), at);
  }

  // Tab or Shift+Tab: the next (previous) field a user can change opens its editor; a check box
  // is only reached, never toggled, and a key that moves on changes no value.
  void TabToAField() {
    if (!main()->Modes.PagesMode()) return;
    const bool forward = Pick(3) != 0;
    const std::optional<std::int32_t> next = NextEditableField(Tmpl(), model_.current, forward);
    if (!next) return;
    last_ = std::string(forward ? "Tab" : "Shift+Tab") + " to field " + std::to_string(*next);
    model_.editing.reset();
    model_.current = *next;
    if (OpensAnEditor(FieldAt(*next).Kind)) model_.editing = *next;
    if (forward)
      Key(Qt::Key_Tab);
    else
      Key(Qt::Key_Backtab, Qt::ShiftModifier);
  }

  // Escape in the editor that has the keys closes it; the page and its values stay.
  void EscapeTheEditor() {
    const QWidget* focus = QApplication::focusWidget();
    if (!main()->Modes.PagesMode() || focus == nullptr || focus == view() ||
        !view()->isAncestorOf(focus))
      return;
    last_ = "Escape";
    model_.editing.reset();
    Key(Qt::Key_Escape);
  }

  void TypeIntoEditor() {
    if (!model_.editing || !TextEditorOpen()) return;
    const TemplateField& f = FieldAt(*model_.editing);
    const bool memo = f.Kind == kKindMemo;
    static const QString kAlphabet = QStringLiteral("abcXYZ /_\u00e9\u20ac\u03a9|");
    QString typed;
    for (int n = 1 + Pick(6); n > 0; --n) typed += kAlphabet[Pick(int(kAlphabet.size()))];
    if (memo && Pick(4) == 0) typed += '\n';
    last_ = "type \"" + typed.toStdString() + "\" into field " + std::to_string(*model_.editing);
    // To the end of the text first, as a user adding to it.
    Key(Qt::Key_End, memo ? Qt::ControlModifier : Qt::NoModifier);
    KeyReachedEditor();
    std::string& value = model_.shown[static_cast<std::size_t>(*model_.editing)];
    const auto max = static_cast<std::size_t>(std::max(f.MaxLength, 0));
    for (const QChar ch : typed) {
      if (ch == '\n') {
        Key(Qt::Key_Return);
        if (max == 0 || value.size() + 2 <= max) value += "\r\n";
        continue;
      }
      TypeChar(ch);
      // Windows-1252 holds all but the Omega; "|" never goes into a value.
      if (ch == QChar(0x03a9) || ch == '|') continue;
      if (max == 0 || value.size() < max) value += ToCore(QString(ch));
    }
    QApplication::processEvents();
    KeyReachedEditor();
  }

  // Keys typed with no editor open go nowhere.
  void TypeWithoutEditor() {
    if (AnyEditorShown()) return;
    last_ = "type with no editor open";
    for (const QChar ch : QStringLiteral("stray")) TypeChar(ch);
    QApplication::processEvents();
  }

  void ChooseFromOpenList() {
    if (view()->Combo->isVisible() && model_.editing) return ChooseChoice();
    if (view()->RecordCombo->isVisible()) return ChoosePage();
    if (view()->PagesListbox->isVisible()) return ChooseTemplate();
  }

  void ChooseChoice() {
    const int field = *model_.editing;
    const std::vector<std::string> items = PageBook::ChoicesFor(FieldAt(field).Kind);
    const int item = Pick(static_cast<int>(items.size()));
    last_ = "choose " + items[std::size_t(item)] + " for field " + std::to_string(field);
    for (int i = 0; i <= item; ++i) Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    model_.shown[static_cast<std::size_t>(field)] = items[static_cast<std::size_t>(item)];
    model_.modified = true;
    model_.editing.reset();
  }

  // Where the item of `list` with `text` is; nullopt when it is not in sight.
  std::optional<QPoint> ItemAt(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    if (found.size() != 1) {
      ADD_FAILURE() << "the list does not offer \"" << text.toStdString() << "\" once";
      return std::nullopt;
    }
    const QRect rect = list->visualItemRect(found[0]);
    if (!list->viewport()->rect().contains(rect)) return std::nullopt;
    return rect.center();
  }

  void ChoosePage() {
    const auto& pages = model_.stored[model_.shown_template];
    if (pages.empty()) return;
    std::vector<std::string> keys;
    for (const auto& [key, page] : pages) keys.push_back(key);
    const std::string key = PickOf(keys);
    const std::string title = pages.at(key).values[0];
    const std::optional<QPoint> at = ItemAt(view()->RecordCombo, FromCore(title));
    if (!at) return;
    last_ = "choose page \"" + title + "\"";
    model_.editing.reset();
    const bool saved = ExpectSave();
    ClickAt(view()->RecordCombo->viewport(), *at);
    if (saved) ShowStored(key);
  }

  void ChooseTemplate() {
    const std::vector<std::string> names = book().TemplateChoices();
    const std::string name = PickOf(names);
    const std::optional<QPoint> at = ItemAt(view()->PagesListbox, FromCore(name));
    if (!at) return;
    last_ = "choose template " + name;
    model_.editing.reset();
    const bool saved = ExpectSave();
    ClickAt(view()->PagesListbox->viewport(), *at);
    if (saved) TemplateShown();
  }

  // What a save of the page shown does: false when it is refused (no title, or the title of
  // another page), which leaves the page and its edits on screen.
  bool ExpectSave() {
    if (!model_.modified) return true;
    const std::string& title = model_.shown[0];
    const std::string key = PageKey(title);
    if (key.empty()) return false;
    auto& pages = model_.stored[model_.shown_template];
    if (pages.count(key) != 0 && key != model_.shown_key) return false;
    pages[key] = {model_.shown};
    model_.shown_key = key;
    model_.modified = false;
    return true;
  }

  void ShowStored(const std::string& key) {
    model_.shown = model_.stored[model_.shown_template].at(key).values;
    model_.shown_key = key;
    model_.modified = false;
    model_.editing.reset();
  }

  // A template was loaded: its first page is shown, made first when it has none. Which page is
  // first is the store's order, taken from the screen and checked against the model.
  void TemplateShown() {
    model_.shown_template = book().TemplateName();
    model_.current.reset();
    model_.editing.reset();
    templates_[model_.shown_template] = Tmpl();
    auto& pages = model_.stored[model_.shown_template];
    if (pages.empty()) {
      std::vector<std::string> values(Tmpl().Fields.size());
      values[0] = Tmpl().TitleStem + " 1";
      pages[PageKey(values[0])] = {values};
    }
    const std::string key = PageKey(Tmpl().Fields.at(0).Value);
    if (pages.count(key) == 0) {
      ADD_FAILURE() << "the page shown, \"" << Tmpl().Fields.at(0).Value << "\", is no page of "
                    << model_.shown_template;
      return;
    }
    ShowStored(key);
  }

  void Save() {
    if (!main()->Modes.PagesMode()) return;
    last_ = "Ctrl+S";
    ExpectSave();
    Key(Qt::Key_S, Qt::ControlModifier);
    KeyReachedEditor();
  }

  void NewPage() {
    if (!main()->Modes.PagesMode() || Tmpl().Fields.empty()) return;
    static const std::vector<std::string> kTitles = {
        "Alpha", "beta", "BETA", "Car/Van", "car_van", "Caf\xe9", "", std::string(60, 'n')};
    const std::string title = PickOf(kTitles) + (Pick(3) == 0 ? std::to_string(Pick(50)) : "");
    last_ = "Ctrl+N \"" + title.substr(0, 20) + "\"";
    model_.editing.reset();
    if (!ExpectSave()) {
      Key(Qt::Key_N, Qt::ControlModifier);
      return;
    }
    const std::string key = PageKey(title);
    auto& pages = model_.stored[model_.shown_template];
    const bool refused = key.empty() || title.size() > 49 || pages.count(key) != 0;
    ui.title_answers.push_back(title);
    if (refused) ui.title_answers.push_back(std::nullopt);
    Key(Qt::Key_N, Qt::ControlModifier);
    if (refused) return;
    std::vector<std::string> values(Tmpl().Fields.size());
    values[0] = title;
    pages[key] = {values};
    ShowStored(key);
  }

  void DeletePage() {
    if (!main()->Modes.PagesMode() || Tmpl().Fields.empty()) return;
    const bool yes = Pick(5) != 0;
    last_ = std::string("Delete Page, ") + (yes ? "Yes" : "No");
    model_.editing.reset();
    ui.message_answers.push_back(yes ? kMsgYes : kMsgNo);
    Trigger(Control<QAction>(main(), "DeletePage1"));
    if (!yes) return;
    if (!model_.shown_key.empty()) model_.stored[model_.shown_template].erase(model_.shown_key);
    model_.shown.assign(model_.shown.size(), std::string());
    model_.shown_key.clear();
    model_.modified = false;
  }

  void ListCommand() {
    if (!main()->Modes.PagesMode()) return;
    PageTemplate page = templates_.at(model_.shown_template);
    for (std::size_t i = 0; i < page.Fields.size(); ++i) page.Fields[i].Value = model_.shown[i];
    const std::vector<std::string> before = model_.shown;
    const int current = model_.current.value_or(-1);
    switch (Pick(6)) {
      case 0:
        last_ = "Clear Line";
        model_.editing.reset();
        if (current >= 0) ClearLine(page, current);
        Trigger(Control<QAction>(main(), "ClearLine1"));
        break;
      case 1:
        last_ = "Move Line Up";
        model_.editing.reset();
        if (current >= 0) MoveLineUp(page, current);
        Trigger(Control<QAction>(main(), "MoveLineUp1"));
        break;
      case 2:
        last_ = "Move Line Down";
        model_.editing.reset();
        if (current >= 0) MoveLineDown(page, current);
        Trigger(Control<QAction>(main(), "MoveLineDown1"));
        break;
      case 3:
        last_ = "Check All";
        CheckAll(page);
        Trigger(Control<QAction>(main(), "CheckAll1"));
        break;
      case 4:
        last_ = "Uncheck All";
        UncheckAll(page);
        Trigger(Control<QAction>(main(), "UncheckAll1"));
        break;
      default: {
        last_ = "Clear Field";
        model_.editing.reset();
        if (current >= 0 && page.Fields[std::size_t(current)].IsValueBearing()) {
          TemplateField& f = page.Fields[std::size_t(current)];
          if (f.Kind == kKindCheckBox) {
            if (f.Value == "1") f.Value = "0";
          } else {
            f.Value.clear();
          }
        }
        Trigger(Control<QAction>(main(), "ClearField1"));
        break;
      }
    }
    for (std::size_t i = 0; i < page.Fields.size(); ++i) model_.shown[i] = page.Fields[i].Value;
    if (model_.shown != before) model_.modified = true;
  }

  void GoToFromIndex() {
    std::vector<std::pair<std::string, std::string>> pages;  // template, key
    for (const auto& [name, list] : model_.stored)
      for (const auto& [key, page] : list) pages.emplace_back(name, key);
    if (pages.empty()) return;
    const auto [name, key] = PickOf(pages);
    const std::string title = model_.stored[name][key].values[0];
    last_ = "Go To Page " + name + " / " + title;
    model_.editing.reset();
    Trigger(Control<QAction>(main(), "Index1"));
    QTreeWidget* tree = Control<IndexPage>(main(), "IndexTab")->Index;
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < tree->topLevelItemCount() && node == nullptr; ++i) {
      QTreeWidgetItem* t = tree->topLevelItem(i);
      if (t->text(0) != FromCore(name)) continue;
      tree->setCurrentItem(t);
      t->setExpanded(true);
      for (int j = 0; j < t->childCount(); ++j)
        if (t->child(j)->text(0) == FromCore(title)) node = t->child(j);
    }
    if (node == nullptr) {
      ADD_FAILURE() << "the index does not list " << name << " / " << title << " search \""
                    << Control<IndexPage>(main(), "IndexTab")->Search->text().toStdString() << "\"";
      return;
    }
    tree->setCurrentItem(node);
    QTest::mouseClick(Control<IndexPage>(main(), "IndexTab")->BtnGoTo, Qt::LeftButton);
    QApplication::processEvents();
    if (!ExpectSave()) return;  // the unsaved page comes back instead
    model_.shown_template = name;
    model_.current.reset();
    templates_[name] = Tmpl();
    ShowStored(key);
  }

  void SwitchMode() {
    model_.editing.reset();
    switch (Pick(3)) {
      case 0:
        last_ = "Cover";
        Trigger(Control<QAction>(main(), "Cover1"));
        return;
      case 1:
        if (main()->Modes.PagesMode()) {
          last_ = "Pages in the page view: the template chooser";
          for (const TemplateField& f : Tmpl().Fields) {
            if (f.Kind != kKindTemplateChooser) continue;
            model_.current = f.Index;
            break;
          }
          Trigger(Control<QAction>(main(), "Pages1"));
          return;
        }
        last_ = "Pages";
        if (!ExpectSave()) {
          Trigger(Control<QAction>(main(), "Pages1"));
          return;
        }
        Trigger(Control<QAction>(main(), "Pages1"));
        TemplateShown();
        return;
      default:
        last_ = "Index";
        Trigger(Control<QAction>(main(), "Index1"));
        return;
    }
  }

  void ExitAndStartAgain() {
    last_ = "Exit";
    model_.editing.reset();
    bool ends = true;
    if (model_.modified && PageKey(model_.shown[0]).empty()) {
      // Asked for a title: sometimes cancelled, which keeps the program.
      if (Pick(3) == 0) {
        ui.title_answers.push_back(std::nullopt);
        ends = false;
      } else {
        const std::string title = "Kept " + std::to_string(Pick(1000));
        ui.title_answers.push_back(title);
        if (model_.stored[model_.shown_template].count(PageKey(title)) != 0) {
          ui.title_answers.push_back(std::nullopt);
          ends = false;
        } else {
          model_.shown[0] = title;
        }
      }
    }
    if (ends) ends = ExpectSave();
    Trigger(Control<QAction>(main(), "Exit1"));
    ASSERT_EQ(main()->isVisible(), !ends) << "the window after Exit";
    if (!ends) return;
    ASSERT_TRUE(program->Close());
    last_ = "start again";
    Start();
    Trigger(Control<QAction>(main(), "Pages1"));
    TemplateShown();
  }

  // The time totals and differences follow every change of the values they are made of.
  void ComputeShown() {
    if (model_.shown_template.empty()) return;
    PageTemplate t = templates_.at(model_.shown_template);
    for (std::size_t i = 0; i < t.Fields.size(); ++i) t.Fields[i].Value = model_.shown[i];
    ComputeTimeFields(t);
    for (std::size_t i = 0; i < t.Fields.size(); ++i) model_.shown[i] = t.Fields[i].Value;
  }

  // ---- The checks ----
  std::vector<std::string> Expected(const std::string& name, const ModelPage& page) {
    PageTemplate t = templates_.at(name);
    for (std::size_t i = 0; i < t.Fields.size(); ++i) t.Fields[i].Value = page.values[i];
    ComputeTimeFields(t);
    std::vector<std::string> values;
    for (const TemplateField& f : t.Fields)
      if (f.IsValueBearing()) values.push_back(f.Value);
    return values;
  }

  void Check() {
    const StoredPages disk = ReadStoredPages(dir.path() / "data");
    std::map<std::string, std::vector<std::string>> expected;
    for (const auto& [name, pages] : model_.stored)
      for (const auto& [key, page] : pages)
        expected[name + ".sho/" + page.values[0]] = Expected(name, page);
    std::map<std::string, std::vector<std::string>> actual;
    for (const auto& [where, values] : disk) actual[where.first + "/" + where.second] = values;
    if (actual != expected) {
      std::ostringstream diff;
      for (const auto& [k, v] : expected)
        if (!actual.count(k) || actual[k] != v) diff << " expected " << k << " [" << Join(v) << "]";
      for (const auto& [k, v] : actual)
        if (!expected.count(k) || expected[k] != v)
          diff << " stored " << k << " [" << Join(v) << "]";
      ADD_FAILURE() << "the page database differs from the model:" << diff.str();
      return;
    }
    if (!main()->Modes.PagesMode()) return;
    EXPECT_EQ(book().TemplateName(), model_.shown_template);
    EXPECT_EQ(Tmpl().PageModified, model_.modified) << "modified";
    for (std::size_t i = 0; i < Tmpl().Fields.size(); ++i) {
      const TemplateField& f = Tmpl().Fields[i];
      if (f.IsValueBearing()) {
        EXPECT_EQ(f.Value, model_.shown[i]) << "field " << i << " on screen";
      }
    }
    // An open editor shows the value of the field it is open on.
    if (view()->Edit->isVisible() && model_.editing) {
      EXPECT_EQ(ToCore(view()->Edit->text()), model_.shown[std::size_t(*model_.editing)]);
    }
    if (view()->Memo->isVisible() && model_.editing) {
      QString shown = FromCore(model_.shown[std::size_t(*model_.editing)]);
      shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
      EXPECT_EQ(view()->Memo->toPlainText(), shown);
    }
  }

  static std::string Join(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& v : values) text += (text.empty() ? "" : "|") + v;
    return text;
  }

  std::mt19937 rng_;
  Model model_;
  std::map<std::string, PageTemplate> templates_;
  int step_ = 0;
  std::string last_;
};

class EditingWalk : public EditingWalkTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(EditingWalk, WhatThePageShowsIsWhatIsSaved) {
  Walk(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Seeds, EditingWalk, ::testing::Range(1u, 1u + kSeeds));

}  // namespace
}  // namespace dvel
