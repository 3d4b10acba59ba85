// Numbers of the information base's tables in the data dictionary (the
// position of each table line, from 0), and the order in which a base opens
// them.
#pragma once

inline constexpr int kSysRecord0Table = 0;     // system record of the base
inline constexpr int kSysRecord1Table = 1;     // settings record of the base
inline constexpr int kAccountsTable = 2;       // chart of accounts
inline constexpr int kConstantsTable = 3;      // constants
inline constexpr int kSubcontoTable = 4;       // subconto objects
inline constexpr int kTotalsTable = 5;         // totals per quarter
inline constexpr int kLedgerTable = 6;         // carried as a file only
inline constexpr int kOperationsTable = 7;     // operations journal
inline constexpr int kTemplatesTable = 8;      // carried as a file only
inline constexpr int kSubcontoKindsTable = 9;  // carried as a file only
inline constexpr int kDocumentsTable = 10;     // documents
inline constexpr int kJournalsTable = 11;      // carried as a file only
inline constexpr int kEntryWorkTable = 12;     // work table of entries
inline constexpr int kBalanceTable = 13;       // balance work table of the roll-up

inline constexpr int kInfoBaseTableCount = 14;

// The order in which an information base opens its tables.
inline constexpr int kInfoBaseOpenOrder[kInfoBaseTableCount] = {0, 1, 7, 2,  4,  3,  5,
                                                                6, 8, 9, 10, 11, 12, 13};

// The index of each keyed table that its key class searches.
inline constexpr int kAccountKeyIndex = 0;
inline constexpr int kConstantKeyIndex = 1;
inline constexpr int kTotalsKeyIndex = 0;
inline constexpr int kOperationKeyIndex = 0;
inline constexpr int kDocumentKeyIndex = 0;
inline constexpr int kBalanceKeyIndex = 0;

// The date of an operation (table 7): every operation has one.
inline constexpr int kOperationDateField = 7;
