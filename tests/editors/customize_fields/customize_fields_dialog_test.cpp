// "Customize fields" and its field dialog offscreen: the type-change question of stored fields,
// system fields, the refusals of an empty name and an unfitting default, a field added without
// a type, and deleting fields and sections with their questions.
#include "editors/customize_fields/customize_fields_dialog.h"

#include <gtest/gtest.h>

#include "database/items/fields.h"
#include "editors/customize_fields/field_dialogs.h"
#include "editors/editors_test_support.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_box.h"
#include "gui/controls/list_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/keys.h"

namespace pelorin {
namespace {

using testing::DialogTest;

// Runs the dialog's own functions and answers the modal forms they open through queued handlers. A
// test takes the three sample fields from Dialog, queues a handler, then calls EditField,
// AddField, DeleteField or AddSection. The handler must be queued first, because the form opens
// and closes inside that call. A message box raised from within a form gets its answer from a
// handler queued inside the outer one, just before the action that raises it. The results are then
// read back from Fields, the lists and the recorded box texts.
class CustomizeFieldsTest : public DialogTest {
 protected:
  // Sections "General" and "Web"; fields Title (stored String), Count (stored Integer) and
  // Created (a system field), all in General.
  std::unique_ptr<TCustomizeFieldsDialog> Dialog() {
    auto d = ShowCustomizeFields(nullptr);
    SetSectionNames(*d, {"General", "Web"});
    auto add = [&d](const char* name, uint8_t type, uint8_t kind, int32_t id, int32_t order) {
      auto r = std::make_unique<TPwdFieldRec>();
      r->Name = name;
      r->DataType = type;
      r->Kind = kind;
      r->Id = id;
      // The orders 0, 1 and 2 within one section fix the rows after sorting, so the tests can
      // address Title, Count and Created as rows 0, 1 and 2.
      r->Order = order;
      r->Description = "about " + std::string(name);
      d->Fields.push_back(std::move(r));
    };
    add("Title", kDataTypeString, kKindRegular, 0, 0);
    add("Count", kDataTypeInteger, kKindRegular, 20, 1);
    add("Created", kDataTypeDate, kKindCreated, 21, 2);
    // The records went straight into the vector, behind the dialog's back, so they are sorted and
    // the dialog is told of the change before a test uses its list.
    SortFieldsByGroup(*d);
    FieldsChanged(*d, 0);
    return d;
  }

  // The cast is unchecked: the name has to belong to a combo box, and a name the form lacks gives
  // a null pointer.
  static gui::ComboBox* Combo(gui::Form& form, const char* name) {
    return static_cast<gui::ComboBox*>(form.FindChild(name));
  }
  static gui::Edit* EditOf(gui::Form& form, const char* name) {
    return static_cast<gui::Edit*>(form.FindChild(name));
  }
  static void Choose(gui::ComboBox& box, const std::string& text) {
    // Setting the index also runs the form's reaction to a new type, so a question can open before
    // this returns. The text must be one of the box's items.
    box.SetCurrentIndex(box.IndexOf(text));
  }
  // Answers the next message box with `answer` and records its text.
  static void AnswerBox(std::vector<std::string>& texts, int answer) {
    // The handler keeps a reference to the vector, which has to live until the box has closed. A
    // box without the text control still adds an empty entry, so the number of entries equals the
    // number of boxes answered.
    gui::QueueModalAnswer([&texts, answer](gui::Form& box) {
      gui::Control* text = box.FindChild("MsgText");
      texts.push_back(text != nullptr ? text->Text() : "");
      box.SetModalResult(answer);
    });
  }
};

TEST_F(CustomizeFieldsTest, AStoredFieldsTypeChangesOnlyAfterAYes) {
  auto d = Dialog();
  std::vector<std::string> asked;
  gui::QueueModalAnswer([&](gui::Form& form) {
    gui::ComboBox* type = Combo(form, "TypeList");
    Choose(*type, "Float");  // Integer to Float asks nothing
    EXPECT_TRUE(asked.empty());
    Choose(*type, "Integer");
    // Queued before the choice, since the question opens during Choose and is already answered
    // when the next line reads the type.
    AnswerBox(asked, IDNO);
    Choose(*type, "Date");
    EXPECT_EQ(type->Text(), "Integer");  // No: the former type again
    AnswerBox(asked, IDYES);
    Choose(*type, "Date");
    Choose(*type, "Checkbox");  // asked once only
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
  });
  // Row 1 is Count, a stored Integer, and that type is what the choices in the handler are
  // compared with.
  d->FieldsList->SetCurrentRow(1);
  d->FieldsList->SetSelected(1, true);
  EditField(*d);
  // One box for the No and one for the Yes. The changes to Float, back to Integer and on to
  // Checkbox added none.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0],
            "Changing of field data type can lead to data loss.\n\nAre you sure to change field "
            "data type?");
  EXPECT_EQ(d->Fields[1]->DataType, kDataTypeCheckbox);
}

TEST_F(CustomizeFieldsTest, ANewFieldNeedsANameAFittingDefaultAndGetsTextWithoutAType) {
  auto d = Dialog();
  std::vector<std::string> errors;
  gui::QueueModalAnswer([&](gui::Form& form) {
    EXPECT_FALSE(Combo(form, "OptionList")->Enabled());  // no type chosen yet
    // The name is still empty here, so OK raises the first error and the form has to stay open for
    // the second attempt.
    AnswerBox(errors, IDOK);
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
    EXPECT_TRUE(form.Visible());
    EditOf(form, "NameEdit")->SetText("Born");
    Choose(*Combo(form, "TypeList"), "Date");  // a new field never asks
    EditOf(form, "DefaultEdit")->SetText("abc");
    AnswerBox(errors, IDOK);
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
    EXPECT_TRUE(form.Visible());
    EditOf(form, "DefaultEdit")->SetText("");
    // Item 1 is "Web", which becomes Group 1 in the record and the section text in the list.
    Combo(form, "SectionList")->SetCurrentIndex(1);
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
  });
  AddField(*d);
  EXPECT_EQ(errors, (std::vector<std::string>{"Please enter field name.", "Invalid field value."}));
  ASSERT_EQ(d->Fields.size(), 4u);
  // Group 1 sorts behind the three fields of group 0, so the new field is the last record and row
  // 3.
  const TPwdFieldRec& born = *d->Fields.back();
  EXPECT_EQ(born.Name, "Born");
  EXPECT_EQ(born.DataType, kDataTypeDate);
  // The new record carries -1, while the stored fields of this fixture have the ids 0, 20 and 21.
  EXPECT_EQ(born.Id, -1);
  EXPECT_EQ(born.Group, 1);
  EXPECT_EQ(d->FieldsList->CellText(3, 2), "Web");
  // Without a type the field is a text field.
  gui::QueueModalAnswer([](gui::Form& form) {
    EditOf(form, "NameEdit")->SetText("Plain");
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
  });
  AddField(*d);
  bool found = false;
  // Looked up by name, so the check does not depend on where sorting puts the field.
  for (const auto& r : d->Fields) {
    if (r->Name == "Plain") {
      found = true;
      EXPECT_EQ(r->DataType, kDataTypeString);
      EXPECT_EQ(r->Kind, kKindRegular);
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(CustomizeFieldsTest, ASystemFieldKeepsItsTypeAndCannotBeDeleted) {
  auto d = Dialog();
  d->FieldsList->SetCurrentRow(2);
  d->FieldsList->SetSelected(2, true);
  // The selection was set from code, so the buttons are brought up to date explicitly before they
  // are checked.
  UpdateCustomizeFieldsCommands(*d);
  EXPECT_FALSE(d->FieldButtons[2]->Enabled());
  gui::QueueModalAnswer([this](gui::Form& form) {
    Render(form, "field_properties_system");
    EXPECT_FALSE(Combo(form, "TypeList")->Enabled());
    EXPECT_TRUE(EditOf(form, "DefaultEdit")->ReadOnly());
    // The prefix belongs to the display alone: after OK the record's description is still "about
    // Created", as the last check of this test shows.
    EXPECT_EQ(form.FindChild("DescriptionEdit")->Text(), "Predefined field: about Created");
    EditOf(form, "NameEdit")->SetText("Made");
    Combo(form, "SectionList")->SetCurrentIndex(1);
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
  });
  EditField(*d);
  const TPwdFieldRec& made = *d->Fields.back();
  EXPECT_EQ(made.Name, "Made");
  EXPECT_EQ(made.Group, 1);
  EXPECT_EQ(made.Kind, kKindCreated);
  EXPECT_EQ(made.DataType, kDataTypeDate);
  EXPECT_EQ(made.Description, "about Created");
}

TEST_F(CustomizeFieldsTest, DeletingAsksForStoredFieldsAndSections) {
  auto d = Dialog();
  std::vector<std::string> asked;
  d->FieldsList->SetCurrentRow(0);
  d->FieldsList->SetSelected(0, true);
  AnswerBox(asked, IDNO);
  DeleteField(*d);
  EXPECT_EQ(d->Fields.size(), 3u);
  AnswerBox(asked, IDYES);
  // Title is still selected after the No, so the same call asks again and this time deletes it,
  // which moves Count to index 0.
  DeleteField(*d);
  EXPECT_EQ(d->Fields.size(), 2u);
  EXPECT_EQ(d->Fields[0]->Name, "Count");
  // The last section goes; its name was asked for.
  d->SectionsList->SetCurrentIndex(1);
  AnswerBox(asked, IDYES);
  DeleteSelectedSection(*d);
  EXPECT_EQ(SectionNames(*d), (std::vector<std::string>{"General"}));
  EXPECT_EQ(d->SectionsList->CurrentIndex(), 0);
  // Two questions about Title, first No and then Yes, and one about the section.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0],
            "All data stored in field 'Title' will be lost.\n\nAre you sure to delete the field?");
  EXPECT_EQ(asked[2], "Do you want to delete Web ?");
  // A section needs a name.
  std::vector<std::string> errors;
  gui::QueueModalAnswer([&](gui::Form& form) {
    // Blanks count as no name: the text is trimmed to empty, the error is shown and the form stays
    // open. The second try is trimmed too and stored as "Login".
    EditOf(form, "SectionNameEdit")->SetText("   ");
    AnswerBox(errors, IDOK);
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
    EXPECT_EQ(EditOf(form, "SectionNameEdit")->Text(), "");
    EditOf(form, "SectionNameEdit")->SetText("  Login  ");
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
  });
  AddSection(*d);
  EXPECT_EQ(errors, (std::vector<std::string>{"Please enter section name."}));
  EXPECT_EQ(SectionNames(*d), (std::vector<std::string>{"General", "Login"}));
  Render(*d->Form, "customize_fields");
}

}  // namespace
}  // namespace pelorin
