// Whether the tags of an information base's index files hold exactly the
// keys of their data files: for every data file with a production index,
// each tag walked from top to bottom must give the key of every record of
// the data file (those its filter keeps), each once, in key order.
//
// Reads the files directly through the table-library layer, for shared use
// and read only; writes nothing. The pass over each data file and the walk
// of each tag run side by side (parallel_tasks.h), each through objects of
// its own; what they find is told file by file in the order of the files'
// names, each file's tags in the order of its index.
#ifndef ZEB_ROLLUP_TAG_AGREEMENT_H_
#define ZEB_ROLLUP_TAG_AGREEMENT_H_

#include <string>
#include <vector>

struct TagFindings {
  int tagsChecked = 0;
  // One text (UTF-8) per tag that disagrees or index that cannot be read.
  std::vector<std::string> disagreements;
};

// Every data file of `directory` (name ending in ".dbf" in any case) with an
// index file of the same name ending in ".cdx".
TagFindings CheckTagsAgainstData(const std::string& directory);

#endif  // ZEB_ROLLUP_TAG_AGREEMENT_H_
