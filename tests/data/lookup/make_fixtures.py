#!/usr/bin/env python3
"""Writes tests/data/lookup/lut_apply.txt, the fixture of kro_lookup_test, from
the reference vectors tests/data/vectors/lut_apply.json.

Run from anywhere: python3 tests/data/lookup/make_fixtures.py

Format, one item per line:
  table NAME                then 4913 lines "c0 c1 c2" (signed 32-bit codes)
  case TABLE INPUTS         KROLutApply of the inputs INPUTS (a table name, or
                            "table_itself": TABLE's own entries) through TABLE;
                            followed by 4913 lines, the expected output
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))

with open(os.path.join(HERE, '..', 'vectors', 'lut_apply.json')) as f:
    data = json.load(f)


def rows(table):
    assert len(table) == 4913
    return ['%d %d %d' % tuple(entry) for entry in table]


lines = ['# from tests/data/vectors/lut_apply.json by make_fixtures.py']
for name, table in list(data['tables'].items()) + list(data['inputs'].items()):
    lines.append('table %s' % name)
    lines.extend(rows(table))
for v in data['vectors']:
    lines.append('case %s %s' % (v['table'], v['inputs']))
    lines.extend(rows(v['expected_output']))

with open(os.path.join(HERE, 'lut_apply.txt'), 'w') as f:
    f.write('\n'.join(lines) + '\n')
