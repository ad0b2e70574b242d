// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { buildJUnitReport, xmlText } from './junit';
import { mixedRun, result, run } from './reports.test-support';

const parse = (xml: string) => {
  const doc = new DOMParser().parseFromString(xml, 'application/xml');
  expect(doc.getElementsByTagName('parsererror')).toHaveLength(0);
  return doc;
};
const attrs = (el: Element, ...names: string[]) => Object.fromEntries(names.map((n) => [n, el.getAttribute(n)]));

describe('JUnit report', () => {
  const xml = buildJUnitReport(mixedRun());
  const doc = parse(xml);
  const suites = [...doc.getElementsByTagName('testsuite')];

  it('sums tests as max(1, tests) and failures over the suites; time in seconds', () => {
    expect(attrs(doc.documentElement, 'name', 'tests', 'failures', 'time')).toEqual({
      name: 'My API: v2!',
      tests: '7', // 3 + 1 + 1 + 1 + 1
      failures: '2', // one failed assertion, one HTTP 500
      time: '71.535',
    });
  });

  it('gives each result its suite with the case kind it needs', () => {
    expect(suites.map((s) => attrs(s, 'name', 'tests', 'failures', 'time'))).toEqual([
      { name: 'List users', tests: '3', failures: '1', time: '1.500' },
      { name: 'Create user', tests: '1', failures: '1', time: '0.030' },
      { name: 'Aborted one', tests: '1', failures: '0', time: '0.000' },
      { name: '<script>alert(1)</script>', tests: '1', failures: '0', time: '70.000' },
      { name: 'Получить пользователя Ωμέγα', tests: '1', failures: '0', time: '0.005' },
    ]);
    const cases = [...suites[0]!.getElementsByTagName('testcase')];
    expect(cases.map((c) => attrs(c, 'name', 'classname', 'time'))).toEqual([
      { name: 'status is 200', classname: 'My API: v2!.List users', time: '0.500' },
      { name: 'has <items> & "count"', classname: 'My API: v2!.List users', time: '0.500' },
      { name: 'is fast', classname: 'My API: v2!.List users', time: '0.500' },
    ]);
    expect(cases[0]!.childElementCount).toBe(0);
    const failure = cases[1]!.firstElementChild!;
    expect([failure.tagName, failure.getAttribute('message'), failure.getAttribute('type'), failure.textContent]).toEqual([
      'failure',
      "expected 'a' to equal 'b'",
      'AssertionError',
      "expected 'a' to equal 'b'",
    ]);
    const http = suites[1]!.querySelector('testcase > failure')!;
    expect([http.getAttribute('message'), http.getAttribute('type'), http.textContent]).toEqual([
      'HTTP 500 Internal Server Error',
      'HttpError',
      'HTTP 500 Internal Server Error',
    ]);
    const skipped = suites[2]!.querySelector('testcase')!;
    expect([...skipped.children].map((c) => c.outerHTML)).toEqual(['<skipped/>']);
    expect(suites[3]!.querySelector('testcase')!.childElementCount).toBe(0);
  });

  it('writes the declaration first and indents suites by 4, cases by 6, their children by 8', () => {
    const lines = xml.split('\n');
    expect(lines[0]).toBe('<?xml version="1.0" encoding="UTF-8"?>');
    expect(lines.filter((l) => l.trim().startsWith('<testsuite ')).every((l) => /^ {4}</.test(l))).toBe(true);
    expect(lines.filter((l) => l.trim().startsWith('<testcase')).every((l) => /^ {6}</.test(l))).toBe(true);
    expect(lines.filter((l) => /<(failure|skipped)/.test(l)).every((l) => /^ {8}</.test(l))).toBe(true);
    expect(xml).toContain('        <skipped/>\n');
  });

  it('uses "Assertion failed" for a failed test without an error text', () => {
    const d = parse(buildJUnitReport(run([result('a', 'A', 200, { tests: [{ name: 't', passed: false }] })])));
    const f = d.querySelector('failure')!;
    expect([f.getAttribute('message'), f.textContent]).toEqual(['Assertion failed', '']);
  });

  it('names suites by iteration when the run has several, and by request id when the name is empty', () => {
    const d = parse(
      buildJUnitReport(
        run([result('a', 'A', 200, { iterationIndex: 0 }), result('b', '', 200, { iterationIndex: 2 })], { iterationCount: 3 }),
      ),
    );
    expect([...d.querySelectorAll('testsuite')].map((s) => s.getAttribute('name'))).toEqual(['A [Iteration 1]', 'b [Iteration 3]']);
  });

  it('gives a valid, empty document for a run without results', () => {
    const text = buildJUnitReport(run([]));
    const d = parse(text);
    expect(attrs(d.documentElement, 'tests', 'failures', 'time')).toEqual({ tests: '0', failures: '0', time: '0.000' });
    expect(d.documentElement.childElementCount).toBe(0);
  });

  it('drops characters XML cannot hold', () => {
    const nasty = 'a\u0000b\u0001c\u000bd\u001be\ud800f\uffff g\u{1F680}\tline\nnext';
    expect(xmlText(nasty)).toBe('abcdef g\u{1F680}\tline\nnext');
    const d = parse(buildJUnitReport(run([result('a', nasty, 200, { tests: [{ name: nasty, passed: false, error: nasty }] })])));
    const f = d.querySelector('failure')!;
    // Attribute values read back with their white space folded, as XML does.
    expect(f.getAttribute('message')).toBe('abcdef g\u{1F680} line next');
    expect(f.textContent).toBe('abcdef g\u{1F680}\tline\nnext');
    expect(d.querySelector('testcase')!.getAttribute('name')).toBe('abcdef g\u{1F680} line next');
  });

  it('escapes the apostrophe as well', () => {
    expect(xmlText(`<a href="x">'&'</a>`)).toBe('&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;');
  });
});
