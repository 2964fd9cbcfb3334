// The form matcher of the browser requests.
//
// MatchRecordForms/<case>: the search for the records whose stored web forms fit a page, over
// one open database of 100,000 records in 1,000 folders of which 20,000 have a stored form (with
// a user name and a password binding), beside a plain loop through the same folders that
// compares each stored form's address with the page's as strings. Case 0: a record has the page's
// address (found by the first comparison). Case 1: no record fits (the search compares both ways).
// Target: ratio <= 2 in both cases.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/auto_fill_data.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "integration/forms/form_data.h"
#include "integration/matcher/form_matcher.h"
#include "support/bench_items.h"
#include "support/bench_support.h"

namespace {

using namespace pelorin;

constexpr int kFolders = 1000;
constexpr int kRecords = 100000;
constexpr int kEveryStoredForm = 5;  // 20,000 stored forms

TPwdBase* database = nullptr;

// The address of the stored form of record n: a few shapes of login pages on many sites.
std::string StoredAddress(int n) {
  const std::string site = std::to_string(n);
  switch (n % 4) {
    case 0:
      return "https://www.site" + site + ".com/login";
    case 1:
      return "https://accounts.shop" + site + ".co.uk/signin?continue=%2Fhome&lang=en";
    case 2:
      return "https://mail" + site + ".example.org/auth/login.php";
    default:
      return "http://portal.company" + site + ".net:8080/sso/logon?realm=staff";
  }
}

std::unique_ptr<TFormData> LoginPage(const std::string& address) {
  auto page = std::make_unique<TFormData>();
  page->Url = address;
  for (const char* name : {"username", "password", "remember"}) {
    TEditFieldInfo& input = page->AddField();
    input.Name = name;
  }
  page->GetItem(1).IsPassword = true;
  return page;
}

// The plain loop: the same walk through the folders, every stored form's address compared with
// the page's as strings.
size_t CompareAddresses(const std::string& address) {
  size_t hits = 0;
  std::vector<TPwdFolder*> folders{database};
  while (!folders.empty()) {
    TPwdFolder* folder = folders.back();
    folders.pop_back();
    TPwdItemsList& items = *folder->GetItems();
    for (int32_t i = 0; i < items.Count(); ++i) {
      TPwdItem* item = items.GetItem(i);
      if (item->IsFolder()) {
        folders.push_back(static_cast<TPwdFolder*>(item));
        continue;
      }
      TAutoFillDataList& forms = static_cast<TPwdPassword*>(item)->AutoFill();
      for (int32_t f = 0; f < forms.Count(); ++f) {
        if (forms.GetItem(f).Url == address) ++hits;
      }
    }
  }
  return hits;
}

void BM_MatchRecordForms(benchmark::State& state) {
  const bool hit = state.range(0) == 0;
  const std::string address =
      hit ? StoredAddress(kRecords / 2) : "https://www.unknown-site.org/account/login";
  const std::unique_ptr<TFormData> page = LoginPage(address);
  const TMatchFlags flags = TMatchFlags::MatchRecursive | TMatchFlags::MatchAllInputs;
  std::vector<TFormMatchCandidate> candidates;
  bench::RunRatio(
      state, "match",
      [&] {
        TPwdPassword* found = MatchRecordForms(*page, *database, 80, flags, &candidates);
        if ((found != nullptr) != hit) std::abort();
      },
      [&] {
        if ((CompareAddresses(address) != 0) != hit) std::abort();
      });
  state.counters["stored_forms"] = kRecords / kEveryStoredForm;
}
BENCHMARK(BM_MatchRecordForms)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  bench::CommandLine line(argc, argv);
  if (!bench::StartOffscreenBenchmark(line)) return 1;
  RegisterDefaultCryptAlgorithms();
  bench::BenchTempFolder folder("pelorin-bench-matching-");
  bench::UseOwnSettingsFolder(folder.Path());
  std::unique_ptr<TPwdBase> base =
      bench::NewAccountsDatabase(folder.Path() + "/RJV1.dat", kFolders, kRecords);
  int n = 0;
  for (TPwdItem* item : base->AllRecords().Items()) {
    if (n % kEveryStoredForm == 0) {
      TAutoFillFieldsList& form = static_cast<TPwdPassword*>(item)->AutoFill().Add();
      form.SetUrl(StoredAddress(n));
      form.Add() = TAutoFillField{1, "username"};
      form.Add() = TAutoFillField{8, "password"};
    }
    ++n;
  }
  database = base.get();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
