// ProofFindings: the differences the proof of a new base finds, counted in
// all and the first ones kept as texts (UTF-8), in the order found.
#ifndef ZEB_ROLLUP_PROOF_FINDINGS_H_
#define ZEB_ROLLUP_PROOF_FINDINGS_H_

#include <cstdint>
#include <string>
#include <vector>

struct ProofFindings {
  int64_t count = 0;
  std::vector<std::string> listed;
  int listAtMost = 5;

  void Add(std::string text) {
    ++count;
    if (static_cast<int>(listed.size()) < listAtMost) {
      listed.push_back(std::move(text));
    }
  }
};

#endif  // ZEB_ROLLUP_PROOF_FINDINGS_H_
