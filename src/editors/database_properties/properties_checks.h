#pragma once

// The checks the database properties dialog runs on OK, in their order, over plain values, so
// that they run (and are tested) without the form. The dialog copies its controls into
// PropertiesOkInput, asks its questions through PropertiesQuestions and shows the refusal.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

class TPwdBaseUsersList;

namespace editors {

enum class PropertiesPage { General = 0, Users = 1, Encryption = 2, Parameters = 3, Backup = 4 };
enum class PropertiesFocus { None, NameEdit, PasswordEdit };

struct PropertiesOkInput {
  std::string name;
  std::string password;
  std::string retype;
  int32_t min_password = 8;  // the setting "MinBasePassword"
  bool require_logon = false;
  TPwdBaseUsersList* users = nullptr;  // the working list; an accepted OK changes it
  bool is_new = false;
  std::string initial_file_name;
  std::string file_name;
  bool initial_file_exists = false;
  std::string copies_text;
  std::string seconds_text;
};

enum class PropertiesQuestion { NoBuiltInAdministrator, LocationChange };
// Returns IDYES, IDNO or IDCANCEL for the question with its text.
using PropertiesQuestions = std::function<int(PropertiesQuestion, const std::string& text)>;

struct PropertiesOkOutcome {
  bool accepted = false;
  // A refusal: the error to show (empty when a question was answered No or Cancel), the page
  // to select and the control to focus.
  std::string error;
  PropertiesPage page = PropertiesPage::General;
  PropertiesFocus focus = PropertiesFocus::None;
  // Accepted: the trimmed name, the answer to the location question (0 when not asked) and
  // which boxes the dialog unchecks.
  std::string name;
  int32_t location_answer = 0;
  bool uncheck_backup_copies = false;
  bool uncheck_close_inactive = false;
};

// Steps 2 to 6 of OK (the read-only dialog never calls it; the algorithm ids are collected by
// MergeAlgorithmIds). The name is trimmed even when a later step refuses; the rights and the
// enabled state the users step gives the default user stay only when OK is accepted.
[[nodiscard]] PropertiesOkOutcome CheckPropertiesOk(const PropertiesOkInput& input,
                                                    const PropertiesQuestions& ask);

// The cipher id string after OK. It is the cascade order of the file container, so the kept
// ids keep their place in `existing` and newly checked ones follow in `checked`'s order (the
// registry order of the boxes). Ids that are no longer checked are dropped.
[[nodiscard]] std::string MergeAlgorithmIds(std::string_view existing, std::string_view checked);

// The caption of an algorithm box: the name, followed by the largest of 512, 384, 256, 160
// and 128 bits that the cipher's maximum key size reaches ("Rijndael (256 bit key)").
[[nodiscard]] std::string AlgorithmCaption(const std::string& name, int32_t max_key_bits);

}  // namespace editors
}  // namespace pelorin
