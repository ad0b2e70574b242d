import { describe, expect, it } from 'vitest';
import { htmlDuration, htmlFileName, junitFileName, junitSeconds, pdfFileName, pdfSize, pdfTime, reportFileName, runTotals, testsOf } from './format';
import { mixedRun, result } from './reports.test-support';

const jan31 = new Date('2026-01-31T23:59:59Z');

describe('report file names', () => {
  it.each([
    ['My API: v2!', 'My_API_v2_2026-01-31.pdf', 'My_API__v2__run_report.html', 'My_API__v2__run_report.xml'],
    ['!!! ***', 'report_2026-01-31.pdf', '________run_report.html', '________run_report.xml'],
    ['', 'report_2026-01-31.pdf', '_run_report.html', '_run_report.xml'],
    ['__a__b__', 'a_b_2026-01-31.pdf', '__a__b___run_report.html', '__a__b___run_report.xml'],
    ['Ünïcode 🚀 api', 'n_code_api_2026-01-31.pdf', '_n_code___api_run_report.html', '_n_code___api_run_report.xml'],
  ])('%j', (name, pdf, html, xml) => {
    expect(pdfFileName(name, jan31)).toBe(pdf);
    expect(htmlFileName(name)).toBe(html);
    expect(junitFileName(name)).toBe(xml);
  });

  it('takes the PDF date from the UTC date of the run, also for a stored numeric time', () => {
    // 23:30 on the 31st in UTC is already February in UTC+1; the name keeps the UTC date.
    const t = Date.parse('2026-01-31T23:30:00Z');
    expect(reportFileName('pdf', { collectionName: 'A', timestamp: t as unknown as Date })).toBe('A_2026-01-31.pdf');
  });
});

describe('number formats', () => {
  it.each([
    [0, '0ms'],
    [999, '999ms'],
    [1000, '1.00s'],
    [59_999, '60.00s'],
    [60_000, '1.00m'],
    [90_000, '1.50m'],
  ])('PDF time %d', (ms, text) => expect(pdfTime(ms)).toBe(text));

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.00 KB'],
    [1_048_575, '1024.00 KB'],
    [1_048_576, '1.00 MB'],
  ])('PDF size %d', (b, text) => expect(pdfSize(b)).toBe(text));

  it.each([
    [999, '999ms'],
    [1000, '1.00s'],
    [12_345, '12.35s'],
  ])('HTML duration %d', (ms, text) => expect(htmlDuration(ms)).toBe(text));

  it.each([
    [0, '0.000'],
    [1, '0.001'],
    [1234, '1.234'],
    [100 / 3, '0.033'],
  ])('JUnit seconds %d', (ms, text) => expect(junitSeconds(ms)).toBe(text));
});

describe('what the reports count', () => {
  it('counts 2xx as passed and everything else, skipped included, as failed', () => {
    expect(runTotals(mixedRun().results)).toEqual({ total: 5, passed: 3, failed: 2, timeMs: 71_535, sizeBytes: 2_002_624 });
  });

  it('reads tests from the test result, else from the response', () => {
    const own = result('a', 'A', 200, { tests: [{ name: 'x', passed: true }] });
    const fromResponse = result('b', 'B', 200);
    fromResponse.response!.testResults = { tests: [{ name: 'y', passed: false, error: 'no' }] };
    expect(testsOf(own).map((t) => t.name)).toEqual(['x']);
    expect(testsOf(fromResponse).map((t) => t.name)).toEqual(['y']);
    expect(testsOf(result('c', 'C', 200))).toEqual([]);
  });
});
