#pragma once

#include <array>
#include <string_view>

// The fixed names of the browser integration: files beside the program, registry keys and the
// marks the installed extension carries. They are contracts with the browser-side modules and
// the browsers' own registration files.
namespace pelorin::browsers {

inline constexpr std::string_view kProductName = "Pelorin";
inline constexpr std::string_view kInternetExplorer = "Internet Explorer";

// Internet Explorer: the add-on library beside the program, its class and the pages.
inline constexpr std::string_view kAddonLibrary = "ZqHelper.dll";
inline constexpr std::string_view kAddonClassId = "{087BA603-199D-11D7-AFED-A67CF47C405E}";
inline constexpr std::array<std::string_view, 4> kInternetExplorerFiles = {
    "GenPwd.htm", "InsPwd.htm", "SavePwd.htm", "ZqHelper.dll"};
inline constexpr std::string_view kMenuExtKey = "SOFTWARE\\Microsoft\\Internet Explorer\\MenuExt";
inline constexpr std::string_view kToolbarKey =
    "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\{7379d689-cc96-451d-b46e-6bbe4ca6b02d}";
inline constexpr std::string_view kToolbarClsid = "{1FBA04EE-3024-11D2-8F1F-0000F87ABD16}";
inline constexpr std::string_view kHelperObjectsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper Objects";
inline constexpr std::string_view kHelperObjectId = "{F0BD2AEF-6A48-42DC-85CE-F4C335C59B5E}";
inline constexpr std::string_view kMaxthonKey = "Software\\Maxthon";

// The Mozilla family.
inline constexpr std::string_view kMozillaKey = "Software\\Mozilla";
inline constexpr std::string_view kFirefoxExtensionsKey = "SOFTWARE\\Mozilla\\Firefox\\Extensions";
// The extension's id, the same as in its own "install.rdf".
inline constexpr std::string_view kExtensionId = "ostrevan@brevanta.com";
inline constexpr std::string_view kMozillaSourceFolder = "mozilla";
// The extension files that must lie in the source folder before an install is offered, in the
// order they are looked for.
inline constexpr std::array<std::string_view, 5> kExtensionFiles = {
    "contents.rdf", "ostrevanOverlay.js", "ostrevanOverlay.xul", "IOstvExtension.xpt",
    "OstvExtension.dll"};
inline constexpr std::string_view kOverlayScript = "ostrevanOverlay.js";
inline constexpr std::string_view kOverlay = "ostrevanOverlay.xul";
// The line of the overlay script that names the program it starts: this text, the program path
// with every backslash doubled, then a double quote and a semicolon.
inline constexpr std::string_view kLoaderMark = "const LoaderExe = \"";
inline constexpr std::string_view kLoaderEnd = "\";";

// The Firefox 1.5 threshold of VersionToInt.
inline constexpr int kFirefox15Version = 0x01050000;

}  // namespace pelorin::browsers
