/*
 * Runs small lambdas as handlers through the frame that surrounds a hook request, checking the
 * form read from the shared block, the order of the shell calls, the busy flag and how an error
 * ends the run. The result of RunRequest tells the endings apart: -1 when the program runs on, 0
 * when the request quits it.
 */
#include <gtest/gtest.h>

#include "integration/integration_state.h"
#include "integration/requests/request_test_support.h"

namespace pelorin {
namespace {

using namespace request_testing;

class RequestFrameTest : public RequestTest {};

TEST_F(RequestFrameTest, TheHandlerGetsTheFormOfTheBlockAndTheWindowsComeBack) {
  auto main = gui::NewForm(nullptr, "Main");
  // Without a main window the frame makes no RestoreHidden call, and the last entry expected below
  // would be missing.
  shell_.main_form = main.get();
  peer_.Offer(*LoginPage());
  std::string url;
  EXPECT_EQ(RunRequest([&](TFormData& page) {
              url = page.Url;
              EXPECT_TRUE(IntegrationRunState().HookRequestBusy);
            }),
            -1);
  EXPECT_EQ(url, "https://bank.example/login");
  EXPECT_EQ(shell_.calls,
            (std::vector<std::string>{"ClearHidden", "Target 4660", "Handshake", "HideAppIfHidden",
                                      "RefreshSelection", "Rebuild keep", "RestoreHidden"}));
}

TEST_F(RequestFrameTest, ARunMadeForTheRequestEndsWithItAlsoAfterAnError) {
  // A block without its mutex: the read fails, the error is shown, the program quits.
  auto block = SharedMapping::Create(kFormDataBlockName, kSharedFormDataSize);
  std::string text;
  CloseMessageBoxWithOk(&text);
  bool handled = false;
  EXPECT_EQ(RunRequest([&](TFormData&) { handled = true; }, /*quit_after=*/true), 0);
  EXPECT_FALSE(handled);
  EXPECT_EQ(text.rfind("Cannot open shared buffer mutex.", 0), 0u) << text;
  EXPECT_EQ(shell_.Count("Handshake app"), 1) << "the program comes forward for the box";
  EXPECT_EQ(shell_.Count("HideAppIfHidden"), 1);

  // An error of the handler the same way.
  block.reset();
  // With the block that has no mutex gone, the read no longer fails, so this run reaches the
  // handler and shows its exception.
  SharedMapping::Remove(kFormDataBlockName);
  CloseMessageBoxWithOk(&text);
  EXPECT_EQ(RunRequest([](TFormData&) { throw Exception("Handler failed."); }, true), 0);
  EXPECT_EQ(text, "Handler failed.");
}

TEST_F(RequestFrameTest, ARequestWhileOneRunsIsDroppedWithoutQuitting) {
  int inner_runs = 0;
  int outer_runs = 0;
  EXPECT_EQ(RunRequest([&](TFormData&) {
              ++outer_runs;
              // This nested call arrives while the busy flag is set, so its handler is skipped and
              // its quit_after has no effect on the outer run.
              HandleHookRequest(/*quit_after=*/true, [&](TFormData&) { ++inner_runs; });
              EXPECT_FALSE(App().Terminated());
              EXPECT_TRUE(IntegrationRunState().HookRequestBusy);
            }),
            -1);
  EXPECT_EQ(outer_runs, 1);
  EXPECT_EQ(inner_runs, 0);
}

}  // namespace
}  // namespace pelorin
