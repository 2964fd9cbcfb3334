/*
 * Serves the program's icon from pictures compiled in as Qt resources. PngPath names the resource
 * for a size; the functions either decode and scale it, return its raw file bytes, or give it to
 * Qt as the window icon. The resource must be registered before a path is opened, so each route
 * calls RegisterIconResource first.
 */
#include "gui/drawing/program_icon.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <utility>

// Made by rcc from icons/program_icon.qrc. A static library drops an object file nobody refers
// to: calling it keeps the resource in the program and registers it.
int qInitResources_program_icon();

namespace pelorin::gui {

namespace {

void RegisterIconResource() {
  // The static initializer runs once, however often this is called.
  [[maybe_unused]] static const int registered = qInitResources_program_icon();
}

QString PngPath(int size) { return QStringLiteral(":/pelorin/pelorin-%1.png").arg(size); }

std::string ResourceBytes(const QString& path) {
  RegisterIconResource();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  // The length is passed on because PNG data contains zero bytes, at which a plain C string would
  // end.
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool IsProgramIconSize(int size) {
  for (const int known : kProgramIconSizes) {
    if (known == size) return true;
  }
  return false;
}

}  // namespace

Image ProgramIcon(int size) {
  if (size <= 0) return Image();
  // The sizes must stay in ascending order, as the first one large enough wins: 20 takes the 22
  // picture and shrinks it, while 300 finds none and enlarges the 256 one.
  int source = kProgramIconSizes.back();
  for (const int known : kProgramIconSizes) {
    if (known >= size) {
      source = known;
      break;
    }
  }
  RegisterIconResource();
  QImage picture(PngPath(source));
  if (picture.isNull()) return Image();
  if (picture.width() != size || picture.height() != size) {
    picture = picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return Image::FromNative(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

std::vector<Image> ProgramIconPictures() {
  std::vector<Image> pictures;
  for (const int size : kProgramIconSizes) {
    Image picture = ProgramIcon(size);
    if (!picture.IsNull()) pictures.push_back(std::move(picture));
  }
  return pictures;
}

std::string ProgramIconPng(int size) {
  // No scaling here: a size such as 20 has no file of its own and gives an empty string.
  return IsProgramIconSize(size) ? ResourceBytes(PngPath(size)) : std::string();
}

std::string ProgramIconSvg() { return ResourceBytes(QStringLiteral(":/pelorin/pelorin.svg")); }

void UseProgramIconForWindows() {
  RegisterIconResource();
  QIcon icon;
  for (const int size : kProgramIconSizes) icon.addFile(PngPath(size), QSize(size, size));
  QGuiApplication::setWindowIcon(icon);
  QGuiApplication::setDesktopFileName(QStringLiteral("pelorin"));
}

}  // namespace pelorin::gui
