// A form's window placement in the settings store: saved from the form as it stands, loaded and
// applied to it (bounds first, then the state).
#include <QWidget>
#include <memory>

#include "gui/forms/form.h"
#include "gui/support/gui_test_support.h"
#include "platform/settings/settings_store.h"

namespace pelorin::gui {
namespace {

using testing::GuiTest;

class FormPlacementTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    WriteFile(Ini(), "");
    store_ = std::make_unique<TAppIniFile>(Ini());
  }
  std::string Ini() const { return root_ + "/placement.ini"; }
  int Stored(const char* key) { return store_->ReadInteger("Editor", key, -1); }

  std::unique_ptr<TAppIniFile> store_;
};

TEST_F(FormPlacementTest, ANormalFormSavesItsBoundsAndStateAndAnotherTakesThem) {
  auto form = NewForm(nullptr, "Editor");
  form->SetBounds(Rect::FromBounds(30, 40, 500, 300));
  form->SetVisible(true);
  const Rect bounds = form->Bounds();
  form->SavePlacement(*store_, "Editor");
  EXPECT_EQ(Stored("Left"), bounds.left);
  EXPECT_EQ(Stored("Top"), bounds.top);
  EXPECT_EQ(Stored("Width"), bounds.Width());
  EXPECT_EQ(Stored("Height"), bounds.Height());
  EXPECT_EQ(Stored("WindowState"), 0);

  auto other = NewForm(nullptr, "Editor");
  other->SetBounds(Rect::FromBounds(5, 5, 200, 150));
  other->SetVisible(true);
  other->LoadPlacement(*store_, "Editor", true);
  EXPECT_EQ(other->Bounds(), bounds);
  EXPECT_EQ(other->State(), WindowState::kNormal);
}

// A maximised form writes its state only, so the stored bounds stay those of the normal form;
// loading restores those bounds and then maximises, and without the state leaves it normal.
TEST_F(FormPlacementTest, AMaximisedFormKeepsTheNormalBoundsAndComesBackMaximised) {
  auto form = NewForm(nullptr, "Editor");
  form->SetBounds(Rect::FromBounds(30, 40, 500, 300));
  form->SetVisible(true);
  const Rect normal = form->Bounds();
  form->SavePlacement(*store_, "Editor");
  form->SetState(WindowState::kMaximized);
  form->SavePlacement(*store_, "Editor");
  EXPECT_EQ(Stored("WindowState"), 2);
  EXPECT_EQ(Stored("Width"), normal.Width());

  auto other = NewForm(nullptr, "Editor");
  other->SetBounds(Rect::FromBounds(5, 5, 200, 150));
  other->SetVisible(true);
  other->LoadPlacement(*store_, "Editor", true);
  EXPECT_EQ(other->State(), WindowState::kMaximized);
  other->SetState(WindowState::kNormal);
  EXPECT_EQ(other->Bounds(), normal);

  auto stateless = NewForm(nullptr, "Editor");
  stateless->SetVisible(true);
  stateless->LoadPlacement(*store_, "Editor", false);
  EXPECT_EQ(stateless->State(), WindowState::kNormal);
  EXPECT_EQ(stateless->Bounds(), normal);
}

TEST_F(FormPlacementTest, AMinimisedFormSavesNothingAndAnEmptySectionChangesNothing) {
  auto form = NewForm(nullptr, "Editor");
  form->SetBounds(Rect::FromBounds(30, 40, 500, 300));
  form->SetVisible(true);
  form->SetState(WindowState::kMinimized);
  form->SavePlacement(*store_, "Editor");
  EXPECT_FALSE(store_->SectionExists("Editor"));

  auto other = NewForm(nullptr, "Editor");
  other->SetBounds(Rect::FromBounds(60, 70, 400, 250));
  other->SetVisible(true);
  const Rect before = other->Bounds();
  other->LoadPlacement(*store_, "Editor", true);
  EXPECT_EQ(other->Bounds(), before);
  EXPECT_EQ(other->State(), WindowState::kNormal);
}

// A minimised form comes back by Restore in the state it had before: maximised stays maximised
// (also when its minimise came from the window system, which keeps the maximised mark), normal
// stays normal; a form that is not minimised is left as it is.
TEST_F(FormPlacementTest, ARestoredFormComesBackInTheStateItHadBeforeItsMinimise) {
  auto form = NewForm(nullptr, "Editor");
  form->SetVisible(true);
  struct Case {
    WindowState before;
    bool by_window_system;
  };
  for (const Case c : {Case{WindowState::kMaximized, false}, Case{WindowState::kMaximized, true},
                       Case{WindowState::kNormal, false}, Case{WindowState::kNormal, true}}) {
    SCOPED_TRACE(static_cast<int>(c.before) * 2 + (c.by_window_system ? 1 : 0));
    form->SetState(c.before);
    if (c.by_window_system) {
      form->Native()->setWindowState(form->Native()->windowState() | Qt::WindowMinimized);
    } else {
      form->SetState(WindowState::kMinimized);
    }
    ASSERT_EQ(form->State(), WindowState::kMinimized);
    form->SetVisible(false);  // hidden to the tray
    form->SetVisible(true);
    form->Restore();
    EXPECT_EQ(form->State(), c.before);
    form->Restore();
    EXPECT_EQ(form->State(), c.before);
  }
}

}  // namespace
}  // namespace pelorin::gui
