// The file-browsing dialogs' controls as real Qt widgets, offscreen: the drive list
// drops down and tells its choice, a list's value is the entry selected (the focus
// alone selects nothing), a double click comes after its click, a label's mnemonic
// reaches the control after it, the bordered label, the activation event, and the
// real mount table giving at least the root volume.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>

#include "dialogs/sel_dir.h"
#include "qt/desktop/qt_browsing.h"
#include "qt/forms/qt_form_widgets.h"
#include "qt/forms/qt_forms.h"
#include "support/form_events.h"

namespace bf::qt {
namespace {

struct BrowsingFormsTest : ::testing::Test {
  void SetUp() override {
    form = forms.Create(SelDirLayout());
    qf = dynamic_cast<QtForm*>(form.get());
    ASSERT_NE(qf, nullptr);
    form->onEvent = [this](const FormEvent& e) {
      if (e.type != FormEvent::Type::KeyDown && e.type != FormEvent::Type::Activate)
        events.push_back(test::EventName(e.type) + " " + e.control);
      if (e.type == FormEvent::Type::Activate) ++activations;
    };
    form->Show();
    QCoreApplication::processEvents();
  }
  QtForms forms;
  std::unique_ptr<Form> form;
  QtForm* qf = nullptr;
  std::vector<std::string> events;
  int activations = 0;
};

TEST_F(BrowsingFormsTest, TheDriveListDropsDownAndTellsTheChoice) {
  auto* combo = qobject_cast<QComboBox*>(qf->widget("Drive1"));
  ASSERT_NE(combo, nullptr) << "a drop-down list";
  EXPECT_FALSE(combo->isEditable());
  form->SetItems("Drive1", {"/", "/home/ann", "/media/ann/USB"});
  form->SetValue("Drive1", 1);
  EXPECT_EQ(form->Value("Drive1"), 1);
  EXPECT_EQ(form->Text("Drive1"), "/home/ann");
  EXPECT_TRUE(events.empty()) << "code raises no Click";
  emit combo->activated(2);  // what the user's pick raises
  EXPECT_EQ(events, (std::vector<std::string>{"Click Drive1"}));
}

TEST_F(BrowsingFormsTest, AListsValueIsItsSelectedEntryNotTheCurrentOne) {
  auto* list = dynamic_cast<ListBox*>(qf->widget("File1"));
  ASSERT_NE(list, nullptr);
  form->SetItems("File1", {"a.jpg", "b.jpg"});
  // The focus makes the first entry current without selecting it.
  list->selectionModel()->setCurrentIndex(list->model()->index(0, 0), QItemSelectionModel::NoUpdate);
  EXPECT_EQ(form->Value("File1"), -1);
  EXPECT_EQ(form->Text("File1"), "");
  events.clear();
  list->setCurrentIndex(list->model()->index(1, 0));  // as a click does
  EXPECT_EQ(form->Value("File1"), 1);
  EXPECT_EQ(form->Text("File1"), "b.jpg");
  EXPECT_EQ(events, (std::vector<std::string>{"Click File1"}));
  emit list->doubleClicked(list->model()->index(1, 0));
  EXPECT_EQ(events.back(), "DblClick File1");
  form->SetItems("File1", {"c.jpg"});
  EXPECT_EQ(form->Value("File1"), -1) << "a new listing keeps no selection";
}

TEST_F(BrowsingFormsTest, LabelsWithAMnemonicReachTheNextControl) {
  auto* types = qobject_cast<QLabel*>(qf->widget("Label3"));
  auto* drives = qobject_cast<QLabel*>(qf->widget("Label5"));
  ASSERT_NE(types, nullptr);
  ASSERT_NE(drives, nullptr);
  EXPECT_EQ(types->buddy(), qf->widget("FileTypes"));
  EXPECT_EQ(drives->buddy(), qf->widget("Drive1"));
  EXPECT_EQ(qobject_cast<QLabel*>(qf->widget("Label4"))->buddy(), nullptr);
}

TEST_F(BrowsingFormsTest, TheFolderNameHasABorderAndTheNoteAWhiteGround) {
  auto* name = qobject_cast<QLabel*>(qf->widget("SelDirName"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->frameShape(), QFrame::Box);
  auto* note = qobject_cast<QLabel*>(qf->widget("Label6"));
  EXPECT_TRUE(note->autoFillBackground());
  EXPECT_EQ(note->palette().color(QPalette::Window), QColor(Qt::white));
}

TEST_F(BrowsingFormsTest, ActivationIsTold) {
  QElapsedTimer t;
  t.start();
  QApplication::setActiveWindow(qf->dialog());
  while (activations == 0 && t.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  if (QApplication::activeWindow() != qf->dialog()) GTEST_SKIP() << "no active window offscreen";
  EXPECT_GE(activations, 1);
}

TEST(QtBrowsing, TheRealMountTableHasTheRootAndHome) {
  QtBrowsing b;
  const auto volumes = b.Volumes();
  ASSERT_FALSE(volumes.empty());
  EXPECT_EQ(volumes[0].root, "/");
  EXPECT_FALSE(b.HomeFolder().empty());
  EXPECT_TRUE(b.ReadFolder("/").has_value());
  EXPECT_FALSE(b.ReadFolder("/no/such/folder").has_value());
}

}  // namespace
}  // namespace bf::qt
