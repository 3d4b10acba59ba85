// The common base of the dictionary's objects and the kinds of engine objects.
#pragma once

#include <string>
#include <string_view>

// The kind of an engine object, as its GetObjType() answers. Operations that
// take an object pointer check its kind before they use it.
enum ObjectType {
  OT_DATADICTIONARY = 1,
  OT_TABLE = 2,
  OT_INDEX = 3,
  OT_FIELD = 4,
  OT_RECADDR = 5,
  OT_STOREOBJ = 6,
  OT_KEYOBJ = 7,
  OT_FREEZER = 8,
};

// A named object of the data dictionary: the dictionary itself, its tables,
// fields and indexes. It holds a name and a description; both are cut of
// trailing blanks and tabs when set.
class CDatabaseStaticObj {
 public:
  CDatabaseStaticObj() = default;
  CDatabaseStaticObj(const CDatabaseStaticObj&) = delete;
  CDatabaseStaticObj& operator=(const CDatabaseStaticObj&) = delete;
  virtual ~CDatabaseStaticObj() = default;

  // What kind of object this is; each class answers its own kind.
  virtual ObjectType GetObjType() const = 0;

  // The name; empty until set.
  const char* GetName() const { return m_nameAndDescription.c_str(); }
  // The description; empty until set.
  const char* GetDescription() const { return m_nameAndDescription.c_str() + m_nDescriptionAt; }

 protected:
  // Replaces name and description, each cut of trailing blanks and tabs.
  // A name is cut at an embedded zero byte, as it is read as a C text.
  void SetNameAndDescription(std::string_view name, std::string_view description);

 private:
  // The name, a terminating zero, the description (std::string adds the
  // description's terminating zero).
  std::string m_nameAndDescription;
  size_t m_nDescriptionAt = 0;
};

// Cuts trailing blanks and tabs.
std::string_view TrimTrailingBlanks(std::string_view text);
