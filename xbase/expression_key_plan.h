// The key of a character expression written straight from the record.
//
// Index keys are mostly columns joined with +, UPPER of a column, DTOS of a
// date column and STR of a number column. Such an expression becomes, once
// when it is parsed, a list of steps that copy bytes from the record into the
// key, so that a key costs no values, strings or calls through the tree.
// Only shapes whose every part always yields its full static length are
// planned: a TRIM, SUBSTR or "-" between the parts shifts what follows, and
// such expressions keep the tree's evaluation.
//
// A plan writes the bytes the tree's evaluation gives, to the byte. A STR
// step writes the column's text itself when it is a plain integer (blanks,
// an optional "-", digits without a leading zero); any other text goes
// through the STR node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xbase/column.h"
#include "xbase/letter_case.h"

namespace xbase {

class ExpressionNode;

class KeyPlan {
 public:
  // The plan of a character expression tree, or null when the tree has
  // another shape (ExpressionNode::AddKeySteps).
  static std::unique_ptr<KeyPlan> Make(const ExpressionNode& root);

  // Steps, added in key order by the nodes.
  // The column's bytes as they are.
  void AddCopy(const Column& column);
  // The first `length` bytes of a column (DTOS of a date column).
  void AddCopy(uint32_t offset, int length);
  void AddConstant(const std::string& text);
  // A STR node, always `length` characters: of a number column with no
  // decimals (`column`), written from the column's text where it can be;
  // otherwise (`column` null) evaluated.
  void AddStr(const Column* column, int length, const ExpressionNode& node);
  // The steps from number `first` on make their letters upper case by
  // `letters` (UPPER of them; the text of STR holds no letters).
  void UpperFrom(size_t first, const LetterCase& letters);
  size_t size() const { return steps_.size(); }

  // The key's bytes: as many as the planned expression's static length.
  void Write(const uint8_t* record, uint8_t* key) const;

 private:
  enum class Kind : uint8_t { kCopy, kUpper, kConstant, kStr, kNode };
  struct Step {
    Kind kind = Kind::kCopy;
    uint32_t offset = 0;                   // kCopy, kUpper, kStr: of the column in the record
    int length = 0;                        // bytes the step writes
    int columnLength = 0;                  // kStr
    std::string text;                      // kConstant
    const ExpressionNode* node = nullptr;  // kStr, kNode: the STR node
    const LetterCase* letters = nullptr;   // kUpper
  };

  // Neighbouring copies of neighbouring bytes become one.
  void Join();
  static void WriteStr(const Step& step, const uint8_t* record, uint8_t* key);
  static void WriteNode(const ExpressionNode& node, int length, const uint8_t* record,
                        uint8_t* key);

  std::vector<Step> steps_;
};

}  // namespace xbase
