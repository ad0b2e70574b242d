// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { buildHtmlReport } from './html';
import { mixedRun, result, run } from './reports.test-support';

const load = (html: string) => new DOMParser().parseFromString(html, 'text/html');
const texts = (doc: Document, sel: string) => [...doc.querySelectorAll(sel)].map((e) => e.textContent);

describe('HTML report', () => {
  const html = buildHtmlReport(mixedRun(), { locale: 'en-GB' });
  const doc = load(html);

  it('is one page with language, charset, viewport, title and its own style sheet', () => {
    expect(html.startsWith('<!DOCTYPE html>')).toBe(true);
    expect(doc.documentElement.lang).toBe('en');
    expect(doc.querySelector('meta[charset]')!.getAttribute('charset')).toBe('UTF-8');
    expect(doc.querySelector('meta[name=viewport]')!.getAttribute('content')).toContain('width=device-width');
    expect(doc.title).toBe('My API: v2! — Run Report');
    expect(doc.querySelector('style')!.textContent).toContain('#0f0f0f');
    expect(doc.querySelector('style')!.textContent).toContain('@media print');
    expect(doc.querySelectorAll('link, script[src], img')).toHaveLength(0);
  });

  it('shows names as text: a request named <script> is no element', () => {
    expect(doc.querySelectorAll('script')).toHaveLength(0);
    expect(texts(doc, '.result-row .name')).toContain('<script>alert(1)</script>');
    expect(html).toContain('&lt;script&gt;alert(1)&lt;/script&gt;');
  });

  it('has the heading, meta line and four statistics', () => {
    expect(doc.querySelector('h1')!.textContent).toBe('My API: v2!');
    expect(doc.querySelector('.meta')!.textContent).toBe(
      `Environment: Staging \u00a0·\u00a0 ${new Date('2026-01-31T21:15:00Z').toLocaleString('en-GB')}`,
    );
    expect([...doc.querySelectorAll('.stats .stat')].map((s) => [s.className, s.querySelector('.value')!.textContent, s.querySelector('.label')!.textContent])).toEqual([
      ['stat', '5', 'Total'],
      ['stat pass', '3', 'Passed'],
      ['stat fail', '2', 'Failed'],
      ['stat', '71.53s', 'Duration'],
    ]);
  });

  it('gives each result a collapsible row with its state, status, duration and size', () => {
    const rows = [...doc.querySelectorAll('details.result-row')];
    expect(rows.map((r) => r.className)).toEqual([
      'result-row pass',
      'result-row fail',
      'result-row skipped',
      'result-row pass',
      'result-row pass',
    ]);
    expect(texts(doc, '.result-row .status')).toEqual(['200 OK', '500 Internal Server Error', 'Skipped', '204 No Content', '200 OK']);
    expect(texts(doc, '.result-row .method')).toEqual(['GET', 'POST', 'GET', 'GET', 'GET']);
    expect(texts(doc, '.result-row .timing')).toEqual(['1.50s', '30ms', '0ms', '70.00s', '5ms']);
    expect(texts(doc, '.result-row .size')).toEqual(['2.00 KB', '0.06 KB', '0.00 KB', '1953.13 KB', '0.50 KB']);
    expect(doc.querySelectorAll('.iter')).toHaveLength(0);
    expect(rows[0]!.querySelector('.url')!.textContent).toBe('http://127.0.0.1/r1');
  });

  it('lists the tests of a result with icons and errors', () => {
    const table = doc.querySelector('table.tests')!;
    expect(texts(doc, 'table.tests th')).toEqual(['', 'Test', 'Error']);
    expect([...table.querySelectorAll('tbody tr')].map((tr) => [tr.className, ...[...tr.children].map((c) => c.textContent)])).toEqual([
      ['pass', '✓', 'status is 200', ''],
      ['fail', '✗', 'has <items> & "count"', "expected 'a' to equal 'b'"],
      ['pass', '✓', 'is fast', ''],
    ]);
    expect(doc.querySelectorAll('table.tests')).toHaveLength(1);
  });

  it('adds iterations and the data file to the meta line and an iteration badge to each row', () => {
    const d = load(
      buildHtmlReport(
        run([result('a', 'A', 200, { iterationIndex: 0 }), result('b', '', 200, { iterationIndex: 1 })], {
          iterationCount: 2,
          dataFileInfo: { name: 'users "final".csv', rowCount: 2, format: 'csv' },
        }),
      ),
    );
    expect(d.querySelector('.meta')!.textContent).toMatch(/\u00a0·\u00a0 2 iterations \u00a0·\u00a0 users "final"\.csv$/);
    expect(texts(d, '.iter')).toEqual(['Iter 1', 'Iter 2']);
    expect(texts(d, '.name')).toEqual(['A', 'b']);
  });

  it('gives a whole page for a run without results', () => {
    const d = load(buildHtmlReport(run([])));
    expect(d.querySelectorAll('.result-row')).toHaveLength(0);
    expect(texts(d, '.stat .value')).toEqual(['0', '0', '0', '0ms']);
  });
});
