#include "gui/clipboard_drag/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

#include "crypto/secure_wipe.h"
#include "gui/application/qt_internal.h"
#include "gui/clipboard_drag/clipboard_requestors.h"

namespace pelorin::gui {

namespace {

const QString kPlainText = QStringLiteral("text/plain");

// The data object of an offer. Qt owns it once it is on the clipboard and deletes it when the
// clipboard changes hands (another program copies, or we clear it).
class OfferMimeData final : public QMimeData {
 public:
  OfferMimeData(Clipboard::RenderFn render, const ClipboardRequestors& requestors)
      : render_(std::move(render)), requestors_(requestors) {}
  ~OfferMimeData() override { WipeRendered(); }

  QStringList formats() const override {
    return {kPlainText, QString::fromLatin1(kSecretHintType)};
  }
  bool hasFormat(const QString& type) const override { return formats().contains(type); }

  // Wipes the texts handed over so far, as far as nobody else still holds them (the transfer
  // to the requesting program is over by then).
  void WipeRendered() {
    for (QByteArray& bytes : rendered_) {
      if (bytes.isDetached()) {
        SecureZero(bytes.data(), static_cast<size_t>(bytes.size()));
      }
    }
    rendered_.clear();
  }

 protected:
  // Each request of the plain text is one render. Other types (among them the UTF-8 variant
  // that an in-process paste asks for before plain text) get no answer, so one paste renders
  // once.
  QVariant retrieveData(const QString& type, QMetaType) const override {
    ClipboardRequest request;
    request.requestor = requestors_.Current();
    if (type == QLatin1String(kSecretHintType)) {
      if (render_) {
        request.kind = ClipboardRequest::Kind::kSecretHint;
        SecureBuffer unused;
        detail::Guarded([&] { (void)render_(request, unused); });
      }
      return QByteArray(kSecretHintValue);
    }
    if (type != kPlainText || !render_) {
      return {};
    }
    SecureBuffer text;
    RenderAnswer answer = RenderAnswer::kRefused;
    detail::Guarded([&] { answer = render_(request, text); });
    if (answer != RenderAnswer::kRendered) {
      return QByteArray();
    }
    QByteArray bytes(reinterpret_cast<const char*>(text.data()),
                     static_cast<qsizetype>(text.size()));
    rendered_.push_back(bytes);
    return bytes;
  }

 private:
  Clipboard::RenderFn render_;
  const ClipboardRequestors& requestors_;
  mutable std::vector<QByteArray> rendered_;
};

class QtClipboard final : public Clipboard {
 public:
  bool OfferText(RenderFn render) override {
    QClipboard* clipboard = Native();
    if (clipboard == nullptr) {
      return false;
    }
    requestors_.Install();
    WipeOffer();
    auto* data = new OfferMimeData(std::move(render), requestors_);
    offer_ = data;
    clipboard->setMimeData(data, QClipboard::Clipboard);
    return HoldsOurOffer();
  }

  ClearResult ClearIfOurs() override {
    QClipboard* clipboard = Native();
    if (clipboard == nullptr || !HoldsOurOffer()) {
      offer_ = nullptr;
      return ClearResult::kNotOurs;
    }
    WipeOffer();
    clipboard->clear(QClipboard::Clipboard);
    if (HoldsOurOffer()) {
      return ClearResult::kFailed;
    }
    offer_ = nullptr;
    return ClearResult::kCleared;
  }

  bool ClearAny() override {
    QClipboard* clipboard = Native();
    if (clipboard == nullptr) {
      return false;
    }
    WipeOffer();
    offer_ = nullptr;
    // The toolkit releases only a selection it owns: take it with an empty offer first.
    clipboard->setMimeData(new QMimeData(), QClipboard::Clipboard);
    clipboard->clear(QClipboard::Clipboard);
    return true;
  }

  bool HoldsOurOffer() const override {
    QClipboard* clipboard = Native();
    if (clipboard == nullptr || offer_.isNull() ||
        clipboard->mimeData(QClipboard::Clipboard) != offer_.data()) {
      return false;
    }
    // On X11 the selection may have been refused to us; other platforms of the toolkit keep
    // the clipboard inside the process and report no ownership.
    return QGuiApplication::platformName() != QLatin1String("xcb") || clipboard->ownsClipboard();
  }

 private:
  static QClipboard* Native() {
    return QGuiApplication::instance() != nullptr ? QGuiApplication::clipboard() : nullptr;
  }
  void WipeOffer() {
    if (!offer_.isNull()) {
      offer_->WipeRendered();
    }
  }

  ClipboardRequestors requestors_;
  QPointer<OfferMimeData> offer_;
};

}  // namespace

Clipboard& SystemClipboard() {
  static QtClipboard clipboard;
  return clipboard;
}

}  // namespace pelorin::gui
