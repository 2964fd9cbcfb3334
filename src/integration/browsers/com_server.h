#pragma once

#include <string>

namespace pelorin::browsers {

// The class registration of a browser add-on: the server path of its "InProcServer32" key under
// HKEY_CLASSES_ROOT ("CLSID\<class id>\InProcServer32", default value); empty when the key or the
// value is missing.
std::string ComServerKey(const std::string& class_id);
std::string GetComServerPath(const std::string& class_id);

// Load the add-on library, call its exported DllRegisterServer or DllUnregisterServer (an
// int32_t function without parameters that returns an HRESULT: negative on failure) and unload
// it again in every case. A library that does not load, lacks the entry or whose entry fails
// throws pelorin::Exception.
void RegisterComServer(const std::string& library);
void UnregisterComServer(const std::string& library);

}  // namespace pelorin::browsers
