// The window layer: placement, alignment, modal runs, window messages, timers, the message loop
// and the guard around handlers.
#include "gui/forms/form.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gui/application/application.h"
#include "gui/application/message_wait.h"
#include "gui/application/timer.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/paint_box.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/drawing/image.h"
#include "gui/drawing/image_list.h"
#include "gui/forms/after_first_paint.h"
#include "gui/menus_keys/keys.h"
#include "gui/support/gui_test_support.h"
#include "support/reported_errors.h"

namespace pelorin::gui {
namespace {

using testing::GuiTest;

// Drives forms, their controls and the application's message loop from the test body, without a
// user. A test prepares its input first, as queued modal answers, posted messages or pressed keys,
// and then ShowModal, ProcessMessages or Run carries it out. Modal answers have to be queued
// before the run they are meant for, because ShowModal returns only when that run has ended. The
// message hook and the exception handler belong to the application and not to a form, so a test
// that replaces one keeps the previous one and puts it back.
class FormTest : public GuiTest {};

TEST_F(FormTest, ControlsStandAtTheirPixelPositionsAndKeepTheirTags) {
  auto form = NewForm(nullptr, "Placement");
  form->SetClientSize(300, 200);
  Panel* panel = NewPanel(*form, PanelEdge::kLowered);
  panel->SetBounds(8, 4, 200, 100);
  Label* label = NewLabel(*panel, "Name:");
  label->SetBounds(12, 20, 60, 14);
  label->SetTag(42);
  Button* ok = NewButton(*form, "OK");
  ok->SetBounds(182, 125, 75, 23);

  EXPECT_EQ(form->ClientSize(), (Size{300, 200}));
  EXPECT_EQ(panel->Bounds(), Rect::FromBounds(8, 4, 200, 100));
  // Inside a panel with an edge the client area starts inside the edge.
  EXPECT_EQ(label->Bounds(), Rect::FromBounds(12, 20, 60, 14));
  EXPECT_EQ(ok->Bounds(), Rect::FromBounds(182, 125, 75, 23));
  EXPECT_EQ(label->Tag(), 42);
  EXPECT_EQ(label->Parent(), panel);
  EXPECT_EQ(label->ParentForm(), form.get());
  label->SetName("NameLabel");
  // The label is a child of the panel, so the search from the form has to go below its direct
  // children.
  EXPECT_EQ(form->FindChild("NameLabel"), label);
}

TEST_F(FormTest, AlignedChildrenShareTheParentAndFollowItsSize) {
  auto form = NewForm(nullptr, "Align");
  form->SetClientSize(400, 300);
  Panel* top = NewPanel(*form);
  top->SetHeight(29);
  top->SetAlign(Align::kTop);
  Panel* left = NewPanel(*form);
  left->SetWidth(167);
  left->SetAlign(Align::kLeft);
  Panel* bottom = NewPanel(*form);
  bottom->SetHeight(75);
  bottom->SetAlign(Align::kBottom);
  Panel* rest = NewPanel(*form);
  rest->SetAlign(Align::kClient);

  EXPECT_EQ(top->Bounds(), (Rect{0, 0, 400, 29}));
  EXPECT_EQ(bottom->Bounds(), (Rect{0, 225, 400, 300}));
  // The strips at the top and bottom take the full width, and the left panel gets the height
  // between them: from 29 to 300 - 75 = 225. It was aligned before the bottom panel, so the order
  // of the SetAlign calls does not decide this.
  EXPECT_EQ(left->Bounds(), (Rect{0, 29, 167, 225}));
  EXPECT_EQ(rest->Bounds(), (Rect{167, 29, 400, 225}));
  EXPECT_TRUE(rest->FillsParent());

  form->SetClientSize(500, 400);
  // The bottom strip keeps its height of 75, so the rest now ends at 400 - 75 = 325.
  EXPECT_EQ(rest->Bounds(), (Rect{167, 29, 500, 325}));
  bottom->Hide();
  // A hidden child gives up its strip at once, with no further call to lay out the form.
  EXPECT_EQ(rest->Bounds(), (Rect{167, 29, 500, 400}));
  form->SetMargin(4);
  // The margin counts on each side: the width runs from 4 to 500 - 4 = 496, and the height of 29
  // ends at 4 + 29 = 33.
  EXPECT_EQ(top->Bounds(), (Rect{4, 4, 496, 33}));
}

TEST_F(FormTest, ModalRunEndsWithTheButtonsResultOrCancel) {
  auto form = NewForm(nullptr, "Modal");
  form->SetBorderStyle(BorderStyle::kDialog);
  form->SetClientSize(200, 80);
  Button* ok = NewButton(*form, "OK");
  ok->SetBounds(20, 40, 75, 23);
  ok->SetModalResultOnClick(kModalOk);
  Button* cancel = NewButton(*form, "Cancel");
  cancel->SetBounds(100, 40, 75, 23);
  cancel->SetModalResultOnClick(kModalCancel);
  // The Return and Escape cases below depend on these two settings, as neither button is clicked
  // there.
  form->SetDefaultButton(ok);
  form->SetCancelButton(cancel);

  struct Case {
    const char* what;
    ModalAnswer answer;
    int expected;
  };
  const Case cases[] = {
      {"OK clicked", [](Form& f) { EXPECT_TRUE(ClickButton(f, "OK")); }, kModalOk},
      {"Cancel clicked", [](Form& f) { EXPECT_TRUE(ClickButton(f, "Cancel")); }, kModalCancel},
      {"Return", [](Form& f) { PressKey(f, key::kReturn); }, kModalOk},
      {"Escape", [](Form& f) { PressKey(f, key::kEscape); }, kModalCancel},
      {"frame closed", [](Form& f) { PressKey(f, key::kF4, true); }, kModalCancel},
  };
  // One form serves all the runs, so a result left over from one case must not end or colour the
  // next.
  for (const Case& c : cases) {
    QueueModalAnswer(c.answer);
    EXPECT_EQ(form->ShowModal(), c.expected) << c.what;
    EXPECT_FALSE(form->Visible()) << c.what;
  }
}

TEST_F(FormTest, ARefusedCloseKeepsTheModalRunGoing) {
  auto form = NewForm(nullptr, "Refuses");
  int asked = 0;
  form->OnCloseQuery = [&](Form&, bool& allow) {
    ++asked;
    // The first query makes the count 1 and is refused; the second makes it 2 and is allowed.
    allow = asked > 1;
  };
  QueueModalAnswer([](Form& f) { f.Close(); });
  // This answer is taken only because the refused close left the run going, with the form still on
  // the screen.
  QueueModalAnswer([](Form& f) {
    EXPECT_TRUE(f.Visible());
    f.Close();
  });
  // No button set a result, so a plain close counts as a cancel.
  EXPECT_EQ(form->ShowModal(), kModalCancel);
  EXPECT_EQ(asked, 2);
}

TEST_F(FormTest, ACloseHandlerThatFailsKeepsTheFormAndIsReported) {
  auto form = NewForm(nullptr, "Keeps its work");
  form->Show();
  int closes = 0;
  // The handler throws without touching its flag, so the exception itself has to count as a
  // refusal; OnClose is then not reached.
  form->OnCloseQuery = [](Form&, bool&) { throw std::runtime_error("the save failed"); };
  form->OnClose = [&closes](Form&) { ++closes; };
  testing::ReportedErrors reported;
  form->Close();
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(reported.texts, std::vector<std::string>{"the save failed"});
  // Once the handler lets it, the form closes.
  form->OnCloseQuery = nullptr;
  form->Close();
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(closes, 1);
}

TEST_F(FormTest, PostedMessagesArriveInOrderOnTheLoopAndSentOnesAtOnce) {
  auto form = NewForm(nullptr, "Messages");
  std::vector<uint32_t> seen;
  form->OnMessage = [&](Message& m) {
    // Messages below WM_USER are left to the form, which keeps the window's ordinary traffic out
    // of the recorded list.
    if (m.msg < WM_USER) {
      return false;
    }
    seen.push_back(m.msg);
    if (m.msg == WM_USER + 9) {
      m.result = m.wparam + m.lparam;
    }
    return true;
  };
  form->PostMessage(2024);
  form->PostMessage(2025, 1, 2);
  form->PostMessage(0x8001);
  // Posting only queues: nothing is handled before the loop gets its turn.
  EXPECT_TRUE(seen.empty());
  // The handler's result comes back as the return value, 40 + 2 = 42, while the three posted
  // messages are still waiting.
  EXPECT_EQ(form->SendMessage(WM_USER + 9, 40, 2), 42);
  EXPECT_EQ(seen, (std::vector<uint32_t>{WM_USER + 9}));
  App().ProcessMessages();
  EXPECT_EQ(seen, (std::vector<uint32_t>{WM_USER + 9, 2024, 2025, 0x8001}));
}

TEST_F(FormTest, TheMessageHookSeesMessagesFirstAndCanEatThem) {
  auto form = NewForm(nullptr, "Hook");
  std::vector<uint32_t> hooked;
  std::vector<uint32_t> handled;
  form->OnMessage = [&](Message& m) {
    handled.push_back(m.msg);
    return true;
  };
  // The call hands back the hook that was set before, which is restored once both messages have
  // passed.
  auto previous = App().SetMessageHook([&](Message& m) {
    hooked.push_back(m.msg);
    if (m.msg == 2128) {
      m.result = 7;
      // Returning true ends the message here, and the 7 set above becomes what SendMessage
      // returns. Returning false passes it on to the form.
      return true;
    }
    return false;
  });
  EXPECT_EQ(form->SendMessage(2128), 7);
  form->PostMessage(2026);
  App().ProcessMessages();
  App().SetMessageHook(std::move(previous));
  EXPECT_EQ(hooked, (std::vector<uint32_t>{2128, 2026}));
  // 2128 is missing because the hook ate it before the form's handler could see it.
  EXPECT_EQ(handled, (std::vector<uint32_t>{2026}));
}

TEST_F(FormTest, KeysReachTheFocusedControlAndTheHookAsKeyMessages) {
  auto form = NewForm(nullptr, "Keys");
  Edit* edit = NewEdit(*form);
  edit->SetBounds(10, 10, 100, 21);
  form->Show();
  form->SetActiveControl(edit);
  // Lets the showing and the change of focus be dealt with before the first key is pressed.
  App().ProcessMessages();
  std::vector<int> keys;
  edit->OnKeyDown = [&](Control&, int& key, ShiftState) {
    keys.push_back(key);
    if (key == key::kDelete) {
      // The handler clears the key it has dealt with. The hook's count still includes it, so
      // clearing it here does not hide it from the hook.
      key = 0;
    }
  };
  int hooked_keydowns = 0;
  auto previous = App().SetMessageHook([&](Message& m) {
    if (m.msg == WM_KEYDOWN) {
      ++hooked_keydowns;
    }
    return false;
  });
  PressKey(*form, 'A');
  PressKey(*form, key::kDelete);
  App().SetMessageHook(std::move(previous));
  EXPECT_EQ(keys, (std::vector<int>{'A', key::kDelete}));
  EXPECT_EQ(hooked_keydowns, 2);
  form->Hide();
}

TEST_F(FormTest, AnExceptionInAHandlerGoesToTheExceptionHandlerAndTheLoopGoesOn) {
  std::vector<std::string> errors;
  auto previous = Application::SetExceptionHandler([&](std::exception_ptr e) {
    // The exception behind an exception_ptr can be read only by throwing it again and catching it.
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      errors.push_back(ex.what());
    }
  });
  auto form = NewForm(nullptr, "Throws");
  Button* button = NewButton(*form, "Go");
  int clicks = 0;
  button->OnClick = [&](Control&) {
    ++clicks;
    throw std::runtime_error("handler failed");
  };
  button->Click();
  // The second click is reached only if the first one's exception did not escape from Click.
  button->Click();
  // The return type is spelled out because a body that only throws would be deduced as void, which
  // does not fit a handler returning bool.
  form->OnMessage = [](Message&) -> bool { throw std::runtime_error("message failed"); };
  form->PostMessage(2024);
  App().ProcessMessages();
  Application::SetExceptionHandler(std::move(previous));
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(errors,
            (std::vector<std::string>{"handler failed", "handler failed", "message failed"}));
}

TEST_F(FormTest, TheMessageLoopRunsTheIdleStepAndEndsOnTerminate) {
  auto form = NewForm(nullptr, "Loop");
  int idle_steps = 0;
  int handled = 0;
  form->OnMessage = [&](Message& m) {
    if (m.msg == 2024) {
      ++handled;
      // Ends the loop from inside a handler; the first parameter, 3, becomes the code that Run
      // returns.
      form->PostMessage(WM_QUIT, 3);
    }
    return false;
  };
  form->PostMessage(2024);
  const int code = App().Run([&] { ++idle_steps; });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(handled, 1);
  // How often the idle step runs depends on how the loop goes, so only a lower bound is checked.
  EXPECT_GE(idle_steps, 1);
  EXPECT_TRUE(App().Terminated());
}

TEST_F(FormTest, ATerminationRequestedBeforeTheLoopEndsItAsSoonAsItRunsAndOnlyThatOnce) {
  auto form = NewForm(nullptr, "Loop");
  // Should the loop not end by itself, this ends it with another code.
  Timer* fail_safe = NewTimer(*form, 10000);
  fail_safe->OnTimer = [](Timer&) { App().Terminate(99); };
  fail_safe->SetEnabled(true);
  App().RequestTermination(5);
  // The request shows at once, before a loop has run.
  EXPECT_TRUE(App().Terminated());
  EXPECT_EQ(App().Run(), 5);
  // The next loop runs until it is ended.
  form->PostMessage(WM_QUIT, 3);
  EXPECT_EQ(App().Run(), 3);
  // Asked while a loop runs, it ends that loop only.
  Timer* ask = NewTimer(*form, 1);
  ask->OnTimer = [](Timer& timer) {
    // Stops the timer after one tick: another one could ask again and end the next loop with 6
    // where 3 is expected.
    timer.SetEnabled(false);
    App().RequestTermination(6);
  };
  ask->SetEnabled(true);
  EXPECT_EQ(App().Run(), 6);
  form->PostMessage(WM_QUIT, 3);
  // Had the request for 6 outlived the loop it ended, it would come back here in place of 3.
  EXPECT_EQ(App().Run(), 3);
}

TEST_F(FormTest, AResumedApplicationRunsModalLoopsAndWaitsAgain) {
  App().RequestTermination(5);
  ASSERT_TRUE(App().Terminated());
  // Takes back the pending request. Without this the runs and waits below would meet an
  // application that is still marked as ended.
  App().Resume();
  EXPECT_FALSE(App().Terminated());
  // A modal run lasts until its answer comes, a wait until its condition holds.
  auto form = NewForm(nullptr, "After the end");
  // The answer posts its result as a call instead of setting it directly, so the modal loop has to
  // go on handling messages to receive it. The form outlives the run, which keeps the captured
  // reference valid.
  QueueModalAnswer(
      [](Form& shown) { App().PostCall([&shown] { shown.SetModalResult(kModalOk); }); });
  EXPECT_EQ(form->ShowModal(), kModalOk);
  bool posted = false;
  App().PostCall([&posted] { posted = true; });
  // True means that the condition came to hold, here through the call posted just before.
  EXPECT_TRUE(HandleMessagesUntil([&posted] { return posted; }));
  // The next loop runs until it is ended.
  form->PostMessage(WM_QUIT, 3);
  EXPECT_EQ(App().Run(), 3);
}

TEST_F(FormTest, TimersTickThroughTheirHandler) {
  auto form = NewForm(nullptr, "Timer");
  Timer* timer = NewTimer(*form, 500);
  // A new timer stands still until it is enabled.
  EXPECT_FALSE(timer->Enabled());
  int ticks = 0;
  timer->OnTimer = [&](Timer&) { ++ticks; };
  timer->SetEnabled(true);
  EXPECT_TRUE(timer->Enabled());
  // Runs the handler directly, so the test counts two ticks without waiting for the interval of
  // 500.
  timer->Fire();
  timer->Fire();
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(timer->Interval(), 500);
}

TEST_F(FormTest, NestedModalRunsTakeTheAnswersInOrder) {
  auto outer = NewForm(nullptr, "Outer");
  Button* ask = NewButton(*outer, "Ask");
  auto inner = NewForm(outer.get(), "Inner");
  int inner_result = -1;
  // The inner run starts inside the outer one's click and holds it up until the inner form has its
  // result.
  ask->OnClick = [&](Control&) { inner_result = inner->ShowModal(); };
  // The answers are taken in the order of their queueing. This one opens the inner form, so the
  // next goes to that form and gives 5, and the last goes to the outer form once the click has
  // returned.
  QueueModalAnswer([](Form& f) {
    EXPECT_EQ(f.Caption(), "Outer");
    ClickButton(f, "Ask");
  });
  QueueModalAnswer([](Form& f) {
    EXPECT_EQ(f.Caption(), "Inner");
    f.SetModalResult(5);
  });
  QueueModalResult(kModalOk);
  EXPECT_EQ(outer->ShowModal(), kModalOk);
  EXPECT_EQ(inner_result, 5);
}

TEST_F(FormTest, OtherThreadsPostAndSendToTheGuiThread) {
  auto form = NewForm(nullptr, "Threads");
  std::vector<intptr_t> posted;
  // Atomic because a handler running on the wrong thread would write it from there, which is the
  // very case it is meant to record.
  std::atomic<bool> on_gui_thread{true};
  const std::thread::id gui_thread = std::this_thread::get_id();
  form->OnMessage = [&](Message& m) {
    if (std::this_thread::get_id() != gui_thread) {
      on_gui_thread = false;
    }
    if (m.msg == WM_USER + 1) {
      // The vector has no lock: it relies on the handler running on the GUI thread, the same
      // thread that reads it at the end.
      posted.push_back(m.wparam);
    } else if (m.msg == WM_USER + 2) {
      // Reports how many posted messages were handled by the time the sent one arrived: 100 if
      // none was overtaken.
      m.result = static_cast<intptr_t>(posted.size());
    }
    return true;
  };
  // -1 stands for no answer yet; the loop below waits for it to change, and a count cannot be
  // negative.
  std::atomic<intptr_t> sent_result{-1};
  std::thread sender([&] {
    for (int i = 0; i < 100; ++i) {
      form->PostMessage(WM_USER + 1, i);
    }
    // A sent message waits for the GUI thread, which has handled the posted ones before it.
    sent_result = form->SendMessage(WM_USER + 2);
  });
  // The loop has to keep handling messages until the answer is there. Joining the thread first
  // would lock up, with the sender waiting for this thread and this thread waiting for the sender.
  while (sent_result.load() < 0) {
    App().ProcessMessages();
  }
  sender.join();
  App().ProcessMessages();
  EXPECT_TRUE(on_gui_thread.load());
  ASSERT_EQ(posted.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(posted[static_cast<size_t>(i)], i);
  }
  EXPECT_EQ(sent_result.load(), 100);
}

TEST_F(FormTest, WithoutAHandlerOfItsOwnAnEscapedExceptionIsShownInTheErrorBox) {
  auto form = NewForm(nullptr, "Default handler");
  Button* button = NewButton(*form, "Go");
  button->OnClick = [](Control&) { throw Exception("Folder was deleted by other user."); };
  std::string shown;
  // Queued before the click, because the error box runs modally inside Click and needs its answer
  // there.
  QueueModalAnswer([&](Form& f) {
    EXPECT_EQ(f.Caption(), "Error");
    // The text is copied out while the box exists, so that it can be compared after the click.
    shown = f.FindChild("MsgText")->Text();
    f.SetModalResult(IDOK);
  });
  button->Click();
  EXPECT_EQ(shown, "Folder was deleted by other user.");
}

// Work that waits for a window's first paint: at once for a hidden window, after the paint for
// one just shown, and never for a window that went first.
TEST_F(FormTest, WorkAfterTheFirstPaintWaitsOnlyForAShownWindowNotPaintedYet) {
  auto hidden = NewForm(nullptr, "Hidden");
  int runs = 0;
  // The work runs inside the call itself: the count is checked with no message handled in between.
  RunAfterFirstPaint(*hidden, [&] { ++runs; });
  EXPECT_EQ(runs, 1) << "a hidden window is not waited for";

  auto shown = NewForm(nullptr, "Shown");
  bool painted_first = false;
  bool painted = false;
  PaintBox* box = NewPaintBox(*shown);
  box->SetBounds(0, 0, 50, 50);
  box->OnPaint = [&](PaintBox&, Canvas&) { painted = true; };
  shown->Show();
  RunAfterFirstPaint(*shown, [&] {
    ++runs;
    // Keeps what was true at the moment the work ran; reading the paint flag later would not show
    // which came first.
    painted_first = painted;
  });
  EXPECT_EQ(runs, 1) << "nothing before the window is painted";
  // The number of rounds is limited, so work that never runs fails the next check instead of
  // hanging the test.
  for (int i = 0; i < 100 && runs < 2; ++i) App().ProcessMessages();
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(painted_first);
  RunAfterFirstPaint(*shown, [&] { ++runs; });
  EXPECT_EQ(runs, 3) << "a window on the screen is not waited for";
  shown->Hide();

  auto gone = NewForm(nullptr, "Gone");
  gone->Show();
  RunAfterFirstPaint(*gone, [&] { ++runs; });
  // The window goes before any message has been handled, while its work is still waiting.
  gone.reset();
  // Gives work left behind by the window a chance to run, which would raise the count to 4.
  for (int i = 0; i < 10; ++i) App().ProcessMessages();
  EXPECT_EQ(runs, 3);
}

// An image list with a filler reads its pictures at its first use, once.
TEST_F(FormTest, AnImageListIsFilledAtItsFirstUse) {
  auto form = NewForm(nullptr, "Images");
  ImageList* images = NewImageList(*form, 16, 16);
  int fills = 0;
  images->SetFiller([&](ImageList& list) {
    ++fills;
    // Adding from inside the filler must not start the filler again, or it would call itself
    // without end.
    list.Add(Image::Blank(16, 16, 0xFF112233));
    list.SetOverlay(1, 0);
  });
  EXPECT_FALSE(images->Filled());
  // Asking for the size does not count as a use, since it was given when the list was made.
  EXPECT_EQ(images->ImageSize().width, 16);
  EXPECT_EQ(fills, 0);
  // Adding is the first use here: the filler puts its picture at 0 before the new one is stored at
  // 1.
  EXPECT_EQ(images->Add(Image::Blank(16, 16)), 1) << "the filler's pictures come first";
  EXPECT_EQ(fills, 1);
  EXPECT_TRUE(images->Filled());
  EXPECT_EQ(images->Count(), 2);
  EXPECT_EQ(images->Get(0).Pixel(0, 0), 0xFF112233u);
  // The filler tied overlay 1 to picture 0, and the later addition did not move that picture.
  EXPECT_EQ(images->Overlay(1), 0);
  EXPECT_EQ(fills, 1);
  ImageList* dropped = NewImageList(*form, 16, 16);
  dropped->SetFiller([&](ImageList&) { ++fills; });
  // Clearing a list before its first use drops the filler too, so counting afterwards finds
  // nothing and the fills stay at 1.
  dropped->Clear();
  EXPECT_EQ(dropped->Count(), 0);
  EXPECT_EQ(fills, 1);
}

}  // namespace
}  // namespace pelorin::gui
