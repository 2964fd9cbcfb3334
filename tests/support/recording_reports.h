#pragma once

// A stand-in for the reports' printing that records what a record walker does: the column
// layouts, folder headers, page breaks and every band with its cells as they were when the band
// was added, and whether the pages went to the printer after the logging callback.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/items/pwd_folder.h"
#include "gui/columns/column_model.h"
#include "gui/controls/button.h"
#include "gui/controls/control.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/forms/form.h"
#include "gui/services/report_services.h"

namespace pelorin::testing {

class FakeReportTemplate : public gui::TReportTemplate {
 public:
  TzqColListCollection& Columns() override { return columns_; }

 private:
  TzqColListCollection columns_;
};

// One cell of a band as it was when the band was added.
struct RecordedCell {
  intptr_t tag = 0;
  std::string text;
  gui::Color color = gui::kColorDefault;
  int top = 0;
  int height = 0;
};

struct RecordedBand {
  uint8_t alignment = 0;
  int height = 0;
  std::vector<RecordedCell> cells;

  // The texts of the value cells, joined with "|"; a cell on the grey background is marked "*".
  std::string Values() const {
    std::string out;
    for (const RecordedCell& cell : cells) {
      if (cell.tag < gui::kValueCellTagBase) continue;
      if (!out.empty()) out += "|";
      if (cell.color == gui::kReportAlternateGrey) out += "*";
      out += cell.text;
    }
    return out;
  }
};

class RecordingReports : public gui::ReportServices {
 public:
  // Every cell of a layout is this wide per character of the column.
  static constexpr int kCharWidth = 7;
  // A measured line of text is this high.
  static constexpr int kLineHeight = 13;

  class Dialog : public gui::PrintDialog {
   public:
    explicit Dialog(gui::Form* parent) : form_(gui::NewForm(parent, "Print")) {
      selected_only_ = gui::NewCheckBox(*form_, "Print selected records only");
      new_page_ = gui::NewCheckBox(*form_, "Print each record on new page");
      current_folder_only_ = gui::NewCheckBox(*form_, "Print current folder only");
    }
    gui::Form& DialogForm() override { return *form_; }
    gui::CheckBox& SelectedOnlyCheck() override { return *selected_only_; }
    gui::CheckBox& CurrentFolderOnlyCheck() override { return *current_folder_only_; }
    gui::CheckBox& NewPageCheck() override { return *new_page_; }
    gui::TReportTemplate* Template() override { return chosen_.get(); }
    gui::TReportTemplate& TemplatePrototype() override { return prototype_; }

    std::unique_ptr<FakeReportTemplate> chosen_;

   private:
    std::unique_ptr<gui::Form> form_;
    gui::CheckBox* selected_only_ = nullptr;
    gui::CheckBox* new_page_ = nullptr;
    gui::CheckBox* current_folder_only_ = nullptr;
    FakeReportTemplate prototype_;
  };

  // The template that LoadPrintTemplates chooses: a copy of the prototype's values, then this.
  std::function<void(gui::TReportTemplate&)> template_setup;

  // Runs when PrintReport starts, before anything is recorded of it.
  std::function<void(Dialog&)> on_print;

  // "dialog", "templates <folder>", "columns <ids> [space]", "header <path>", "band",
  // "page", "print", "preview", "printed", "refused".
  std::vector<std::string> events;
  std::vector<RecordedBand> bands;
  std::vector<std::string> measured;
  // The dialog while it lives, and the prototype's column sets as LoadPrintTemplates saw them.
  Dialog* dialog = nullptr;
  TzqColListCollection prototype_columns;

  std::unique_ptr<gui::PrintDialog> ShowPrintDialog(gui::Form* parent) override {
    events.push_back("dialog");
    auto made = std::make_unique<Dialog>(parent);
    dialog = made.get();
    return made;
  }

  void LoadPrintTemplates(gui::PrintDialog& d, const std::string& folder) override {
    events.push_back("templates " + folder);
    auto& own = static_cast<Dialog&>(d);
    own.chosen_ = std::make_unique<FakeReportTemplate>();
    gui::TReportTemplate& prototype = own.TemplatePrototype();
    own.chosen_->ReportType = prototype.ReportType;
    own.chosen_->AlternateColors = prototype.AlternateColors;
    own.chosen_->Columns().Assign(prototype.Columns(), false);
    prototype_columns.Assign(prototype.Columns(), false);
    if (template_setup) template_setup(*own.chosen_);
  }

  void PrintReport(gui::PrintDialog& d, bool preview) override {
    if (on_print) on_print(static_cast<Dialog&>(d));
    events.push_back(preview ? "preview" : "print");
    RecordingForm form(*this);
    form_ = &form;
    if (d.OnPrintRecords) d.OnPrintRecords(d, form);
    form_ = nullptr;
    if (preview) return;
    bool go_on = true;
    if (d.OnBeforePrint) d.OnBeforePrint(go_on);
    events.push_back(go_on ? "printed" : "refused");
  }

  void LayoutReportColumns(gui::PrintDialog& d, const TzqColumnsList& columns,
                           bool space_before) override {
    std::string ids;
    gui::Control& band = form_->NewBody();
    const bool card = d.Template()->ReportType != gui::kReportTypeList;
    int x = 0;
    int y = 8;
    if (card) gui::NewLabel(band, "")->SetBounds(0, 0, 400, 40);  // the card's frame
    for (int32_t i = 0; i < columns.Count(); ++i) {
      const TzqColumn& column = *columns.GetItem(i);
      if (!column.Visible) continue;
      ids += (ids.empty() ? "" : ",") + std::to_string(column.Id);
      const int width = column.WidthChars * kCharWidth;
      if (card) {
        gui::NewLabel(band, column.Caption + ":")->SetBounds(8, y, 200, kLineHeight + 4);
      }
      gui::Label* value = gui::NewLabel(band, "");
      value->SetTag(gui::kValueCellTagBase + column.Id);
      value->SetBounds(card ? 208 : x, card ? y : 0, card ? 150 : width, kLineHeight + 4);
      x += width - 1;
      y += kLineHeight + 8;
    }
    events.push_back("columns " + ids + (space_before ? " space" : ""));
  }

  void PrintFolderHeader(gui::PrintDialog&, TPwdItem& item) override {
    const auto* folder = dynamic_cast<const TPwdFolder*>(&item);
    const std::string path = folder != nullptr ? folder->GetPath() : std::string();
    if (!path.empty()) events.push_back("header " + path);
  }

  int32_t DrawWrappedText(const gui::FontSpec&, std::string_view text, gui::Rect& rect,
                          unsigned flags) override {
    EXPECT_NE(flags & gui::kDrawCalcRect, 0u);
    measured.emplace_back(text);
    // One line per line break and per rectangle width of characters.
    const int per_line = std::max(1, rect.Width() / kCharWidth);
    int lines = 0;
    size_t start = 0;
    while (true) {
      const size_t end = text.find('\n', start);
      const size_t length = (end == std::string_view::npos ? text.size() : end) - start;
      lines += std::max<int>(1, static_cast<int>((length + per_line - 1) / per_line));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    rect.bottom = rect.top + lines * kLineHeight;
    return lines * kLineHeight;
  }

  // The bands' value texts, one entry per band.
  std::vector<std::string> BandValues() const {
    std::vector<std::string> out;
    for (const RecordedBand& band : bands) out.push_back(band.Values());
    return out;
  }

 private:
  class RecordingReport : public gui::TReport {
   public:
    explicit RecordingReport(RecordingReports& owner) : owner_(owner) {}
    void AddBand(gui::Control& band, uint8_t alignment) override {
      owner_.events.push_back("band");
      RecordedBand recorded{alignment, band.Height(), {}};
      for (size_t i = 0; i < band.ChildCount(); ++i) {
        const gui::Control& cell = *band.Child(i);
        recorded.cells.push_back(
            {cell.Tag(), cell.Text(), cell.GetColor(), cell.Top(), cell.Height()});
      }
      owner_.bands.push_back(std::move(recorded));
    }
    void NewPage() override { owner_.events.push_back("page"); }

   private:
    RecordingReports& owner_;
  };

  class RecordingForm : public gui::ReportForm {
   public:
    explicit RecordingForm(RecordingReports& owner)
        : report_(owner), form_(gui::NewForm(nullptr, "ReportForm")) {
      NewBody();
    }
    gui::TReport& Report() override { return report_; }
    gui::Control& BodyBand() override { return *body_; }
    // A fresh body band for a new layout (the old one stays hidden on the form).
    gui::Control& NewBody() {
      if (body_ != nullptr) body_->Hide();
      body_ = gui::NewPanel(*form_);
      body_->SetBounds(8, 164, 561, 25);
      return *body_;
    }

   private:
    RecordingReport report_;
    std::unique_ptr<gui::Form> form_;
    gui::Control* body_ = nullptr;
  };

  RecordingForm* form_ = nullptr;
};

}  // namespace pelorin::testing
