/*
 * Plain structs describe an item tree, and LayoutWriter turns them into stored values by
 * descending from the tree through item lists and items to records. The major number and the full
 * version decide which values are written, so the same fixture gives different bytes for different
 * versions, and members a version has no place for are silently dropped. The field list in effect
 * travels down with the recursion because a record's layout depends on it. Values go into a
 * TCryptStream as plain or encrypted ones, and the container has to be finished before its bytes
 * are taken.
 */
#pragma once

// A test-only writer of the stored layouts of the item tree, the field lists and the records,
// for any file version: it writes what a file of that version holds, gate by gate, written from
// the layout tables rather than from the reader. The tests use it for fixtures of older
// versions and for damaged data.

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/items/fields.h"
#include "database/items/pwd_item.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/std_memory_stream.h"
#include "platform/system/guid.h"

namespace pelorin::model_testing {

struct FieldFixture {
  uint8_t dataType = kDataTypeString;
  uint8_t kind = kKindRegular;
  int32_t id = 0;
  std::string name;
  int32_t column = 0;
  bool visible = true;
  int32_t width = 70;
  uint8_t group = 0;
  std::string description;
  int32_t order = 0;
  int32_t widthChars = 0;
  std::string defaultValue;
  std::string predefinedValues;
  TGuid guid{};
};

struct ListFixture {
  std::vector<FieldFixture> fields;
  std::vector<std::string> sections;
  // Raw counts written instead of the real ones (damage).
  std::optional<uint32_t> fieldCount;
  // Reaches the file only from major 200, as sections are not written below that.
  std::optional<uint32_t> sectionCount;
};

struct PermissionFixture {
  TGuid guid{};
  std::string rights;
  std::string denied;
};

struct FormFixture {
  std::string url;
  std::vector<std::pair<std::string, int32_t>> bindings;
  std::string signature;
};

struct FileFixture {
  TGuid guid{};
  uint32_t size = 0;
  uint32_t storedSize = 0;
  std::string name;
  std::string description;
};

// One struct serves folders and records, and `type` picks the part that is written. An item of
// neither type ends after the values common to both, which is useful for unknown types.
struct ItemFixture {
  uint8_t type = kItemTypeRecord;
  TGuid guid{};
  int32_t icon = 0;
  bool inherits = true;
  std::vector<PermissionFixture> permissions;
  // Folder.
  std::string name;
  // Left empty, the folder's items use the list of the folder above. Below major 200 a list set
  // here is ignored altogether.
  std::optional<ListFixture> fields;
  int32_t sortColumn = -1;
  bool sortDescending = false;
  std::vector<ItemFixture> children;
  std::optional<uint32_t> childCount;  // raw count (damage)
  // Record, major 151 and later: the values in clear, packed for the record's list.
  std::string packed;
  // Written only when the list in effect has a field of kind kKindExpires.
  double expiry = 0;
  std::vector<FormFixture> forms;
  std::vector<FileFixture> files;
  std::optional<uint32_t> fileCount;  // raw count (damage)
  // Record, major below 151.
  double oldExpire = 0;
  double oldCreated = 0;
  double oldModified = 0;
  std::array<std::string, 6> oldTexts;  // ids 0, 1, 8, 3, 4, 2
};

struct TreeFixture {
  ListFixture rootFields;
  int32_t sortColumn = -1;
  bool sortDescending = false;
  std::vector<ItemFixture> items;
};

// Packed values (clear), one builder per stored form.
inline std::string PackRaw(const void* data, size_t size) {
  // Copies the bytes as they lie in memory, so packed numbers have the byte order of the machine
  // running the test.
  return std::string(static_cast<const char*>(data), size);
}
inline std::string PackU32(uint32_t v) { return PackRaw(&v, 4); }
// The length counts bytes, not characters: "ab" packs to six bytes, four of length and two of
// text, and an empty string to four zero bytes.
inline std::string PackString(const std::string& s) {
  return PackU32(static_cast<uint32_t>(s.size())) + s;
}
inline std::string PackDouble(double v) { return PackRaw(&v, 8); }
inline std::string PackInt(int32_t v) { return PackRaw(&v, 4); }
// The count constructor keeps the zero byte; building the string from a "\0" literal would give an
// empty one.
inline std::string PackBool(bool v) { return std::string(1, v ? '\1' : '\0'); }

// The default list as files store it.
inline ListFixture DefaultListFixture() {
  ListFixture list;
  int32_t index = 0;
  for (const TDbFieldDescRec& row : kDefaultFields) {
    FieldFixture f;
    f.dataType = row.DataType;
    f.kind = row.Kind;
    f.id = row.Id;
    f.name = row.Name;
    f.column = index++;
    f.width = row.Width;
    f.group = row.Group;
    f.order = row.Order;
    // Each call makes new GUIDs, so two default lists differ in them.
    f.guid = NewGuid();
    list.fields.push_back(f);
  }
  list.sections = {"General", "Advanced"};
  return list;
}

// Holds a reference to the stream, which must outlive the writer. `major` and `version` are not
// checked against each other, so the caller passes a matching pair such as 220 and 22004.
class LayoutWriter {
 public:
  LayoutWriter(TCryptStream& stream, uint16_t major, uint16_t version)
      : s_(stream), major_(major), version_(version) {}

  // `plain` chooses between two separate sequences in the container. A wrong flag shifts the later
  // values of both, not just this one.
  void U8(uint8_t v, bool plain) { s_.WriteValue<uint8_t>(v, plain); }
  void U32(uint32_t v, bool plain) { s_.WriteValue<uint32_t>(v, plain); }
  void F64(double v, bool plain) { s_.WriteValue<double>(v, plain); }
  void Str(const std::string& v, bool plain) { s_.WriteString(v, plain); }
  void Guid(const TGuid& g) { s_.WriteData(g.bytes.data(), 16, false); }

  // Body rows 6 (from 160), 20 and 21 (from full 22000) and 22.
  void Tree(const TreeFixture& tree) {
    if (major_ >= 160) FieldList(tree.rootFields);
    // Files below 180 read their records against the default list.
    const ListFixture effective = major_ < 180 ? DefaultListFixture() : tree.rootFields;
    if (version_ >= 22000) {
      U32(static_cast<uint32_t>(tree.sortColumn), false);
      U8(tree.sortDescending ? 1 : 0, false);
    }
    ItemList(tree.items, effective, std::nullopt);
  }

  void FieldList(const ListFixture& list) {
    // A raw count replaces only the number: with two fields and a count of 5, the file says 5 and
    // two fields follow.
    U32(list.fieldCount.value_or(static_cast<uint32_t>(list.fields.size())), true);
    for (const FieldFixture& f : list.fields) Field(f);
    if (major_ >= 200) {
      U32(list.sectionCount.value_or(static_cast<uint32_t>(list.sections.size())), false);
      for (const std::string& name : list.sections) Str(name, false);
    }
  }

  void Field(const FieldFixture& f) {
    U8(f.dataType, true);
    U8(f.kind, true);
    U32(static_cast<uint32_t>(f.id), true);
    Str(f.name, false);
    if (major_ >= 180) {
      U32(static_cast<uint32_t>(f.column), true);
      U8(f.visible ? 1 : 0, true);
      U32(static_cast<uint32_t>(f.width), true);
    }
    if (major_ >= 200) {
      U8(f.group, false);
      // Kinds from 0xF0 up have no description in the layout, so one set in the fixture is
      // dropped.
      if (f.kind < 0xF0) Str(f.description, false);
      U32(static_cast<uint32_t>(f.order), false);
      U32(static_cast<uint32_t>(f.widthChars), false);
    }
    // These gates need the full version, since they fall between minor versions: 22000 has neither
    // part, 22001 to 22003 have the two strings, and 22004 adds the GUID.
    if (version_ >= 22001) {
      Str(f.defaultValue, false);
      Str(f.predefinedValues, false);
    }
    if (version_ >= 22004) Guid(f.guid);
  }

  void ItemList(const std::vector<ItemFixture>& items, const ListFixture& effective,
                std::optional<uint32_t> rawCount) {
    U32(rawCount.value_or(static_cast<uint32_t>(items.size())), true);
    for (const ItemFixture& item : items) Item(item, effective);
  }

  void Item(const ItemFixture& item, const ListFixture& effective) {
    U8(item.type, true);
    if (major_ >= 151) Guid(item.guid);
    if (major_ >= 196) U32(static_cast<uint32_t>(item.icon), false);
    if (major_ >= 197) {
      U8(item.inherits ? 1 : 0, false);
      // Permissions of an inheriting item are not written, not even as a zero count.
      if (!item.inherits) {
        U32(static_cast<uint32_t>(item.permissions.size()), false);
        for (const PermissionFixture& p : item.permissions) {
          Guid(p.guid);
          Str(p.rights, false);
          Str(p.denied, false);
        }
      }
    }
    if (item.type == kItemTypeFolder) {
      Str(item.name, false);
      const ListFixture* list = &effective;
      if (major_ >= 200) {
        U8(item.fields ? 1 : 0, true);
        if (item.fields) {
          FieldList(*item.fields);
          // From here the folder's own list replaces the inherited one for its whole subtree,
          // until a deeper folder brings its own.
          list = &*item.fields;
        }
      }
      if (version_ >= 22000) {
        U32(static_cast<uint32_t>(item.sortColumn), false);
        U8(item.sortDescending ? 1 : 0, false);
      }
      ItemList(item.children, *list, item.childCount);
    } else if (item.type == kItemTypeRecord) {
      Record(item, effective);
    }
  }

  void Record(const ItemFixture& r, const ListFixture& effective) {
    // The old form has fixed values and six texts, and does not look at the field list, the packed
    // values, the forms or the files.
    if (major_ < 151) {
      F64(r.oldExpire, true);
      F64(r.oldCreated, false);
      F64(r.oldModified, false);
      for (const std::string& text : r.oldTexts) Str(text, false);
      return;
    }
    Str(r.packed, false);
    bool hasExpiry = false;
    // Nothing in the file marks whether the date is present; it follows from the list alone.
    // Passing a list other than the one the reader will use would misplace the plain values after
    // it.
    for (const FieldFixture& f : effective.fields) hasExpiry = hasExpiry || f.kind == kKindExpires;
    if (hasExpiry) F64(r.expiry, true);
    if (major_ >= 201) {
      U32(static_cast<uint32_t>(r.forms.size()), true);
      for (const FormFixture& form : r.forms) {
        Str(form.url, true);
        U32(static_cast<uint32_t>(form.bindings.size()), true);
        for (const auto& [name, id] : form.bindings) {
          Str(name, true);
          U32(static_cast<uint32_t>(id), true);
        }
        if (version_ >= 22002) Str(form.signature, true);
      }
    }
    if (major_ >= 212) {
      // As with the other raw counts, the entries that follow are still the real ones, so a count
      // of 3 with one file announces two that are not there.
      U32(r.fileCount.value_or(static_cast<uint32_t>(r.files.size())), false);
      for (const FileFixture& f : r.files) {
        Guid(f.guid);
        U32(f.size, false);
        U32(f.storedSize, false);
        Str(f.name, false);
        Str(f.description, false);
      }
    }
  }

 private:
  TCryptStream& s_;
  uint16_t major_;
  uint16_t version_;
};

// Writes a fixture tree into a container with a plain section.
inline std::string WriteTreeFixture(const TreeFixture& tree, uint16_t major, uint16_t version,
                                    const std::string& password = "model password") {
  TStdMemoryStream out;
  TCryptStream container(out, password, std::string(1, '\x09'), true);
  LayoutWriter writer(container, major, version);
  writer.Tree(tree);
  // Must come before the bytes are copied out, as the container is complete only after it.
  container.Finish();
  return std::string(reinterpret_cast<const char*>(out.Bytes().data()), out.Bytes().size());
}

}  // namespace pelorin::model_testing
