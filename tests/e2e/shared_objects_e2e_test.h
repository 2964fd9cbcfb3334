#pragma once

// An end-to-end test whose program and test-side peers (a browser's form block, window inboxes)
// share the named objects and the inbox folder of this test only.

#include <memory>

#include "e2e/e2e_session.h"
#include "support/shared_objects_test.h"

namespace pelorin::e2e {

class SharedObjectsE2eTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    objects_ = std::make_unique<testing::ScopedSharedObjects>();
    environment_["PELORIN_OBJECT_NAMESPACE"] = objects_->Namespace();
    environment_["XDG_RUNTIME_DIR"] = objects_->RuntimeFolder();
  }
  // A fixture lets its runs and peers go before calling this: the objects they use go here.
  void TearDown() override {
    objects_.reset();
    E2eTest::TearDown();
  }

 private:
  std::unique_ptr<testing::ScopedSharedObjects> objects_;
};

}  // namespace pelorin::e2e
