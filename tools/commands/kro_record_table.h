// For the kro commands that go through the exported record (blend,
// white-point) and the Python module: the record's codes and the table
// files' codes.
#ifndef KRO_TOOLS_COMMANDS_KRO_RECORD_TABLE_H
#define KRO_TOOLS_COMMANDS_KRO_RECORD_TABLE_H

#include <string>

#include "engine/kro_types.h"
#include "kro_sw.h"

// The table's codes (each in 0..4095) into the exported record's unsigned
// codes.
void KROLutToRecord(const KroLutStruct& lut, KroPointParamStruct* record);

// The exported record's codes as a table of 12-bit codes: each code read as
// unsigned (`codesSigned` false, as the blend stores them) or as signed
// 32-bit (true, as the white point stores negative codes) and clamped into
// 0..4095. Returns what had to be clamped, "N code(s) outside 0..4095
// clamped into the range, in M node(s): a, b, ..." (the first eight nodes),
// or an empty text when no code was.
std::string KRORecordToLutClamping(const KroPointParamStruct& record, bool codesSigned,
                                   KroLutStruct* lut);

// The same, printing one warning line on standard error for `command` when
// a code had to be clamped.
void KRORecordToLut(const KroPointParamStruct& record, bool codesSigned, const char* command,
                    KroLutStruct* lut);

#endif  // KRO_TOOLS_COMMANDS_KRO_RECORD_TABLE_H
