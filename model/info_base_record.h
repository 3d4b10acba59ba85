// InfoBaseRecord: the common part of the record classes of the information
// base, a CStoreObj with the exchanges that several tables share.
//
// Record members hold code page 1251 texts. Three kinds of text member:
//   - dynamic texts (std::string): loading reserves the field's program
//     length plus one; storing passes the member's current length;
//   - fixed texts of n characters (char[n + 1]): loading keeps at most n
//     characters, storing writes at most n;
//   - account and subaccount codes (char[4]): stored as they are; loading
//     takes the characters before the first "." (at most 3) and pads them
//     with blanks to 3.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/store_obj.h"

class CDataDictionary;
class CFreezer;
class CIndex;
class CTable;

// Width of account and subaccount codes, and of a subconto identifier.
inline constexpr int kAccountCodeWidth = 3;
inline constexpr int kSubcontoWidth = 20;

// Exchange directions of FieldExchange.
inline constexpr int kLoad = 0;
inline constexpr int kStore = 1;

class InfoBaseRecord : public CStoreObj {
 public:
  InfoBaseRecord(CTable* table, CIndex* order, CFreezer* freezer)
      : CStoreObj(table, order, freezer) {}

 protected:
  // The table `tableNumber` of a dictionary and its index `orderIndex`, for
  // constructors that name them by number; nullptr where there is none.
  static CTable* TableIn(CDataDictionary* dictionary, int tableNumber);
  static CIndex* OrderIn(CDataDictionary* dictionary, int tableNumber, int orderIndex);

  void ExchangeText(int field, std::string& text, int direction);
  template <size_t N>
  void ExchangeFixed(int field, char (&text)[N], int direction) {
    ExchangeFixed(field, text, N - 1, direction);
  }
  void ExchangeFixed(int field, char* text, size_t width, int direction);
  void ExchangeAccountCode(int field, char (&code)[kAccountCodeWidth + 1], int direction);
  // A flag stored as "+" or a blank, set on loading exactly when "+".
  void ExchangePlusFlag(int field, bool& flag, int direction);

  // The program length of a field of the table (0 when there is none).
  long ProgramLength(int field) const;
};

// Fills `out` (width characters and a terminator) with text padded with
// blanks or cut to width.
void SetFixedText(char* out, size_t width, std::string_view text);
template <size_t N>
void SetFixedText(char (&out)[N], std::string_view text) {
  SetFixedText(out, N - 1, text);
}
// The account-code form of a text: the characters before its first "." (at
// most 3), padded with blanks to 3.
void AccountCodeOf(std::string_view text, char (&code)[kAccountCodeWidth + 1]);
