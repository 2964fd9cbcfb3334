/*
 * Opens the shared hook block by name, or makes it on request, and hands out its mapped bytes
 * behind the services' interface.
 */
#include "integration/hooks/hook_shared_data.h"

#include "integration/hooks/hook_contract.h"
#include "integration/hooks/integrity_label.h"
#include "platform/shared_objects/shared_mapping.h"

namespace pelorin::hooks {

namespace {

constexpr size_t kSize = gui::IntegrationServices::kHookSharedDataSize;

class HookSharedDataView final : public gui::IntegrationServices::HookSharedData {
 public:
  explicit HookSharedDataView(std::unique_ptr<SharedMappingView> view) : view_(std::move(view)) {}
  std::span<uint8_t> Bytes() override { return view_->Bytes(); }

 private:
  std::unique_ptr<SharedMappingView> view_;
};

}  // namespace

std::unique_ptr<gui::IntegrationServices::HookSharedData> OpenHookSharedData(bool create) {
  // Opening comes first, so a block that exists already keeps its contents even when create is
  // true.
  std::unique_ptr<SharedMapping> mapping = SharedMapping::Open(kHookSharedDataName, kSize);
  if (mapping == nullptr && create) {
    try {
      mapping = SharedMapping::Create(kHookSharedDataName, kSize);  // made zero-filled
    } catch (const Exception&) {
      return nullptr;
    }
    // Reached only for a block made here, not for one that was opened.
    SetKernelObjectLowIntegrity(*mapping);
  }
  if (mapping == nullptr) return nullptr;
  std::unique_ptr<SharedMappingView> view = mapping->Map();
  if (view == nullptr) return nullptr;
  // The returned object owns the view alone; the mapping object is freed on return.
  return std::make_unique<HookSharedDataView>(std::move(view));
}

}  // namespace pelorin::hooks
