#!/usr/bin/env python3
"""Writes the text fixtures of kro_lut_interface_test from the reference vectors
tests/data/vectors/lut_interpolation.json and lut_setwhitepoint.json.

Run from anywhere: python3 tests/data/face/make_fixtures.py

Format, one item per line:
  table NAME            then 4913 lines "c0 c1 c2" (unsigned 32-bit codes)
  case NAME             starts a case; the lines up to the next "case" are
                        its fields:
    key VALUE...        a field (see the writers below)
    log PRIO TEXT       one expected log line, in order
    expect table        then 4913 lines: the expected output table
    expect unchanged    the call leaves every table as it was
    entry N C0 C1 C2    white point: entry N afterwards (entries not listed
                        keep their codes)
Interpolation rows with a NaN or infinite position are inverted: the library
rejects them with the value-error line and leaves every table untouched.
"""
import json
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
VECTORS = os.path.join(HERE, '..', 'vectors')


def load(name):
    with open(os.path.join(VECTORS, name)) as f:
        return json.load(f)


def write_table(out, header, table):
    assert len(table) == 4913
    out.append(header)
    out.extend('%d %d %d' % tuple(entry) for entry in table)


def finite(param):
    bits = int(param['bits'], 16)
    return math.isfinite(struct.unpack('<f', struct.pack('<I', bits))[0])


def begin(name):
    """The vectors of one file, and the fixture's header and named tables."""
    data = load(name)
    out = ['# from tests/data/vectors/%s by make_fixtures.py' % name]
    for table_name, table in data['tables'].items():
        write_table(out, 'table ' + table_name, table)
    return data, out


def interpolation():
    data, out = begin('lut_interpolation.json')
    for v in data['vectors']:
        params = [v['startValue'], v['endValue'], v['currentValue']]
        result = v['expected_result']
        log = v['expected_log']
        expected = v['expected_output']
        initial = data['tables'][v['output_initial']]
        if not all(finite(p) for p in params):
            assert result == 0 and not v['null']
            values = log[0][1][log[0][1].index('startValue = '):]
            result = -1
            log = [log[0], [6, 'KROLutInterpolation: Value error! ' + values]]
            expected = None
        out.append('case %s' % v['name'])
        out.append('start %s' % v['start'])
        out.append('end %s' % v['end'])
        out.append('output %s' % v['output_initial'])
        out.append('alias %s' % (v['output_aliases'] or '-'))
        out.append('null %s' % (' '.join(v['null']) or '-'))
        out.append('values %s' % ' '.join(p['bits'] for p in params))
        out.append('result %d' % result)
        out.extend('log %d %s' % (prio, text) for prio, text in log)
        if result != 0:
            assert expected is None or expected == initial
            out.append('expect unchanged')
        else:
            write_table(out, 'expect table', expected)
    return out


def white_point():
    data, out = begin('lut_setwhitepoint.json')
    for v in data['vectors']:
        out.append('case %s' % v['name'])
        out.append('input %s' % (v['table'] or '-'))
        out.append('matrix %s' % ' '.join(str(x) for row in v['matrix'] for x in row))
        out.append('result %d' % v['expected_result'])
        out.extend('log %d %s' % (prio, text) for prio, text in v['expected_log'])
        # Only the entries that change are listed; all others keep their codes.
        if v['table'] is not None:
            initial = data['tables'][v['table']]
            for n, (before, after) in enumerate(zip(initial, v['expected_table'])):
                if before != after:
                    out.append('entry %d %d %d %d' % (n, *after))
    return out


for filename, lines in (('lut_interpolation.txt', interpolation()),
                        ('lut_setwhitepoint.txt', white_point())):
    with open(os.path.join(HERE, filename), 'w') as f:
        f.write('\n'.join(lines) + '\n')
