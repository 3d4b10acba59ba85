// CDDException: a fatal error of the table engine, thrown out of the engine
// call by the program's error handler and caught once, around the job.
#ifndef ZEB_APP_DD_EXCEPTION_H_
#define ZEB_APP_DD_EXCEPTION_H_

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "engine/database_static_obj.h"

class CDDException : public std::exception {
 public:
  CDDException(CDatabaseStaticObj* object, int16_t code) : m_nCode(code), m_pObject(object) {}
  const char* what() const noexcept override { return "CDDException"; }

  int16_t m_nCode;                // the engine's error code
  CDatabaseStaticObj* m_pObject;  // the engine object that reported it (may be null)
};

// The error handler the program stores in the dictionary: throws a
// CDDException carrying `object` and `code`.
[[noreturn]] void ThrowDDException(CDatabaseStaticObj* object, int16_t code);

// Longest text of FormatDDError, in characters of code page 1251.
inline constexpr std::size_t kMaxDDErrorLength = 255;

// The message of a fatal engine error: string 11002 filled with the object's
// name and description and the code, at most kMaxDDErrorLength characters.
// UTF-8.
std::string FormatDDError(const CDDException& exception);

#endif  // ZEB_APP_DD_EXCEPTION_H_
