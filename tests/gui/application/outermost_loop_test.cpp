// The program's own loop told apart from the loops that handlers run inside it (a popup, a
// drag, a file dialog: Qt goes idle in each of them as in the outer one).
#include "gui/application/outermost_loop.h"

#include <QEventLoop>
#include <QTimer>
#include <vector>

#include "gui/application/application.h"
#include "gui/application/messages.h"
#include "gui/forms/form.h"
#include "gui/support/gui_test_support.h"

namespace pelorin::gui {
namespace {

using OutermostLoopTest = testing::OffscreenTest;

TEST_F(OutermostLoopTest, TheIdlePassesOfANestedLoopAreNotTheOutermostLoops) {
  constexpr uint32_t kRunNestedLoop = WM_USER + 5;
  std::vector<bool> outer_passes;
  std::vector<bool> nested_passes;
  bool nested = false;
  auto form = NewForm(nullptr, "Window");
  form->OnMessage = [&](Message& m) {
    if (m.msg != kRunNestedLoop) {
      return false;
    }
    // A loop of a handler's own, such as a popup menu runs, ended by a timer.
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    nested = true;
    loop.exec();
    nested = false;
    // Back in the outer loop: it ends at its next idle pass.
    QTimer::singleShot(0, [] { Application::Current()->Terminate(); });
    return true;
  };
  form->PostMessage(kRunNestedLoop);
  EXPECT_TRUE(InOutermostLoop());
  App().Run([&] { (nested ? nested_passes : outer_passes).push_back(InOutermostLoop()); });
  ASSERT_FALSE(nested_passes.empty()) << "the nested loop never went idle";
  for (bool outermost : nested_passes) EXPECT_FALSE(outermost);
  ASSERT_FALSE(outer_passes.empty());
  for (bool outermost : outer_passes) EXPECT_TRUE(outermost);
  EXPECT_EQ(detail::EventDeliveryDepth(), 0);
}

TEST_F(OutermostLoopTest, AModalRunIsNotTheOutermostLoop) {
  auto dialog = NewForm(nullptr, "Dialog");
  bool inside = true;
  QTimer::singleShot(0, [&] {
    inside = InOutermostLoop();
    dialog->SetModalResult(kModalCancel);
  });
  dialog->ShowModal();
  EXPECT_FALSE(inside);
  EXPECT_TRUE(InOutermostLoop());
}

}  // namespace
}  // namespace pelorin::gui
