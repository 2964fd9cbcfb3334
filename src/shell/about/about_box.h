#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pelorin::gui {
class Button;
class Form;
class Label;
class PaintBox;
}  // namespace pelorin::gui

namespace pelorin::shell {

class TMainForm;

// The web address and the support e-mail address the about box shows.
inline constexpr char kProductWebAddress[] = "https://pelorin.example.org/";
inline constexpr char kSupportMailAddress[] = "support@pelorin.example.org";

// The about box: the program's icon, name and version, the web and e-mail links and OK.
struct TAboutBox {
  std::unique_ptr<gui::Form> Form;
  gui::PaintBox* IconBox = nullptr;
  gui::Label* NameLabel = nullptr;
  gui::Label* VersionLabel = nullptr;
  gui::PaintBox* Separator = nullptr;
  gui::Label* WebCaption = nullptr;
  gui::Label* WebLink = nullptr;
  gui::Label* MailCaption = nullptr;
  gui::Label* MailLink = nullptr;
  gui::Button* OkButton = nullptr;
};

// "Version %d.%d (Build %d)" of the two halves of a file version (the build is the low word
// of the least significant half).
std::string VersionLine(uint32_t most_significant, uint32_t least_significant);

// Builds the box (hidden, prepared with scaling) over `owner`, with the version of
// `program_file`; the caller runs it.
std::unique_ptr<TAboutBox> ShowAbout(gui::Form* owner, const std::string& program_file);

// "About...": the box over the main window, in front, for the running program.
void AboutCommand(TMainForm& mf);

}  // namespace pelorin::shell
