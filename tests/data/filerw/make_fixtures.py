#!/usr/bin/env python3
"""Writes tests/data/filerw/csv_readers.txt, the reader fixture of
kro_filerw_test, from the reference vectors tests/data/vectors/csv_readers.json.

Run from anywhere: python3 tests/data/filerw/make_fixtures.py

Format, one item per line:
  case NAME READER SIZE RESULT    a reader case: READER reads the file into a
                                  destination of SIZE entries, returning RESULT
  file HEX                        the file's bytes (latin-1), hex; empty: "file -"
  entry V0 V1 V2 | entry -        expected entry n (codes, or doubles as C99 hex
                                  floats / nan / inf), "-" = not written
  stdout HEX | stdout -           expected standard output, with the placeholders
                                  <__FILE__> and <__LINE__>
  error KIND LINE FIELD COUNT HEX the path-taking reader's failure (failing cases
                                  only): kind (kKroFile* name), line, field, field
                                  count and echoed text (hex, "-" when empty)
  end
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))

with open(os.path.join(HERE, '..', 'vectors', 'csv_readers.json')) as f:
    data = json.load(f)


def hexed(text):
    raw = text.encode('latin-1')
    return raw.hex() if raw else '-'


lines = ['# from tests/data/vectors/csv_readers.json by make_fixtures.py']
for v in data['vectors']:
    lines.append('case %s %s %d %d' % (v['name'], v['reader'], v['destination_size'],
                                       v['expected_result']))
    lines.append('file %s' % hexed(v['file_latin1']))
    for entry in v['expected_entries']:
        lines.append('entry -' if entry is None else 'entry %s %s %s' % tuple(entry))
    lines.append('stdout %s' % hexed(v['expected_stdout']))
    if 'expected_error' in v:
        kind, line, field, count, text = v['expected_error']
        lines.append('error %s %d %d %d %s' % (kind, line, field, count, hexed(text)))
    lines.append('end')

with open(os.path.join(HERE, 'csv_readers.txt'), 'w') as f:
    f.write('\n'.join(lines) + '\n')
