// For the kro commands that go through the exported record (blend,
// white-point): the record's codes and the table files' codes.
#ifndef KRO_TOOLS_COMMANDS_KRO_RECORD_TABLE_H
#define KRO_TOOLS_COMMANDS_KRO_RECORD_TABLE_H

#include "engine/kro_types.h"
#include "kro_sw.h"

// The table's codes (each in 0..4095) into the exported record's unsigned
// codes.
void KROLutToRecord(const KroLutStruct& lut, KroPointParamStruct* record);

// The exported record's codes as a table of 12-bit codes: each code read as
// unsigned (`codesSigned` false, as the blend stores them) or as signed
// 32-bit (true, as the white point stores negative codes) and clamped into
// 0..4095. When a code had to be clamped, prints one warning line on
// standard error for `command`: how many codes, and the first nodes.
void KRORecordToLut(const KroPointParamStruct& record, bool codesSigned, const char* command,
                    KroLutStruct* lut);

#endif  // KRO_TOOLS_COMMANDS_KRO_RECORD_TABLE_H
