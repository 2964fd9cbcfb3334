// The clipboard offer over the toolkit's clipboard: rendered once per request of the plain text,
// the secret hint answered without a render, each request told by who asks where the X server
// says it, and only our own offer cleared.
#include "gui/clipboard_drag/clipboard.h"

#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/support/gui_test_support.h"

namespace pelorin {
namespace {

using testing::GuiTest;

class ClipboardTest : public GuiTest {
 protected:
  void TearDown() override {
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    // The program's clipboard outlives the test: an event after the test's last request ends
    // that request, as the next event of the X server would.
    xcb_key_press_event_t key{};
    key.response_type = XCB_KEY_PRESS;
    Deliver(key);
    GuiTest::TearDown();
  }
  // Offers a text whose renders are counted; refuses while `refuse` is set.
  void Offer(const std::string& text) {
    ASSERT_TRUE(gui::SystemClipboard().OfferText(
        [this, text](const gui::ClipboardRequest& request, SecureBuffer& out) {
          requests_.emplace_back(request.kind, request.requestor);
          if (request.kind != gui::ClipboardRequest::Kind::kText)
            return gui::RenderAnswer::kRefused;
          ++renders_;
          if (refuse_) return gui::RenderAnswer::kRefused;
          out = SecureBuffer(text);
          return gui::RenderAnswer::kRendered;
        }));
  }
  static QString Paste() { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); }

  // An event of the X server as the toolkit's X11 platform hands it to the native filters.
  template <class Event>
  static void Deliver(Event event) {
    qintptr result = 0;
    QAbstractEventDispatcher::instance()->filterNativeEvent(
        QByteArrayLiteral("xcb_generic_event_t"), &event, &result);
  }
  static xcb_selection_request_event_t SelectionRequest(xcb_window_t requestor) {
    xcb_selection_request_event_t event{};
    event.response_type = XCB_SELECTION_REQUEST;
    event.requestor = requestor;
    return event;
  }

  int renders_ = 0;
  bool refuse_ = false;
  std::vector<std::pair<gui::ClipboardRequest::Kind, std::optional<uint64_t>>> requests_;
};

TEST_F(ClipboardTest, EachPasteRendersOnceAndTheHintNever) {
  Offer("s3cret");
  EXPECT_TRUE(gui::SystemClipboard().HoldsOurOffer());
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasText());
  EXPECT_EQ(data->data(QString::fromLatin1(gui::kSecretHintType)), QByteArray("secret"));
  EXPECT_EQ(renders_, 0) << "looking at the formats and the hint renders nothing";

  EXPECT_EQ(Paste(), QStringLiteral("s3cret"));
  EXPECT_EQ(renders_, 1);
  refuse_ = true;
  EXPECT_EQ(Paste(), QString());
  EXPECT_EQ(renders_, 2);
  EXPECT_TRUE(gui::SystemClipboard().HoldsOurOffer()) << "a refusal leaves the offer";
}

TEST_F(ClipboardTest, EachRequestTellsWhoAsksAsTheSelectionRequestNamesIt) {
  Offer("s3cret");
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  ASSERT_NE(data, nullptr);
  // The requestor of a paste after the events given (the last request, if any).
  auto requestor_after = [&](auto... events) {
    (Deliver(events), ...);
    EXPECT_EQ(Paste(), QStringLiteral("s3cret"));
    return requests_.back().second;
  };
  xcb_destroy_notify_event_t gone{};
  gone.response_type = XCB_DESTROY_NOTIFY;
  gone.window = 0x600001;
  xcb_key_press_event_t key{};
  key.response_type = XCB_KEY_PRESS;
  xcb_selection_request_event_t sent = SelectionRequest(0x400005);
  sent.response_type |= 0x80;  // sent by another program on behalf of the requestor

  EXPECT_EQ(requestor_after(), std::nullopt) << "a paste inside the program";
  // The toolkit asks for the hint and the text while it handles the request.
  Deliver(SelectionRequest(0x600001));
  EXPECT_EQ(data->data(QString::fromLatin1(gui::kSecretHintType)), QByteArray("secret"));
  EXPECT_EQ(requests_.back().first, gui::ClipboardRequest::Kind::kSecretHint);
  const std::optional<uint64_t> first = requests_.back().second;
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(requestor_after(), first) << "the same request";
  EXPECT_EQ(requestor_after(SelectionRequest(0x600001)), first) << "the same window again";
  const std::optional<uint64_t> other = requestor_after(sent);
  ASSERT_TRUE(other.has_value());
  EXPECT_NE(other, first);
  EXPECT_EQ(requestor_after(key), std::nullopt) << "a paste that follows a key is our own";
  // Once the window is gone, a window that gets its number is another requestor.
  const std::optional<uint64_t> later = requestor_after(gone, SelectionRequest(0x600001));
  ASSERT_TRUE(later.has_value());
  EXPECT_NE(later, first);
  EXPECT_NE(later, other);
  EXPECT_EQ(requestor_after(sent), other) << "the other window is still there";
  EXPECT_EQ(renders_, 7) << "the hint renders nothing";
}

TEST_F(ClipboardTest, OnlyOurOwnOfferIsCleared) {
  Offer("s3cret");
  EXPECT_EQ(gui::SystemClipboard().ClearIfOurs(), gui::ClearResult::kCleared);
  EXPECT_FALSE(gui::SystemClipboard().HoldsOurOffer());
  EXPECT_EQ(Paste(), QString());
  EXPECT_EQ(renders_, 0);

  // Another copy replaced ours: it stays.
  Offer("s3cret");
  QGuiApplication::clipboard()->setText(QStringLiteral("theirs"), QClipboard::Clipboard);
  EXPECT_FALSE(gui::SystemClipboard().HoldsOurOffer());
  EXPECT_EQ(gui::SystemClipboard().ClearIfOurs(), gui::ClearResult::kNotOurs);
  EXPECT_EQ(Paste(), QStringLiteral("theirs"));

  // The user's own "clear" empties it whatever it holds.
  EXPECT_TRUE(gui::SystemClipboard().ClearAny());
  EXPECT_EQ(Paste(), QString());
}

}  // namespace
}  // namespace pelorin
