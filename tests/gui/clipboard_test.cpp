// The clipboard offer over the toolkit's clipboard: rendered once per request of the plain text,
// the secret hint answered without a render, and only our own offer cleared.
#include "gui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <string>

#include "gui_test_support.h"

namespace pelorin {
namespace {

using testing::GuiTest;

class ClipboardTest : public GuiTest {
 protected:
  void TearDown() override {
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    GuiTest::TearDown();
  }
  // Offers a text whose renders are counted; refuses while `refuse` is set.
  void Offer(const std::string& text) {
    ASSERT_TRUE(gui::SystemClipboard().OfferText([this, text](SecureBuffer& out) {
      ++renders_;
      if (refuse_) return gui::RenderAnswer::kRefused;
      out = SecureBuffer(text);
      return gui::RenderAnswer::kRendered;
    }));
  }
  static QString Paste() { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); }

  int renders_ = 0;
  bool refuse_ = false;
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
