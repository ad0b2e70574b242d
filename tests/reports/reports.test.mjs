// Run reports read by other programs: JUnit XML through two JUnit readers and xmllint, the PDF
// through poppler's pdfinfo/pdftotext. The writers are the page's own modules, bundled for Node.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { fontBase64, loadReports, repo } from './loadReports.mjs';

const exec = promisify(execFile);
const peers = createRequire(join(repo, 'tests', 'peers', 'node_modules', 'x.js'));
const { parse: parseJUnit } = peers('test-results-parser');
const { mergeFiles } = peers('junit-report-merger');

const outDir = process.env.TOLVEK_BUILD_DIR
  ? join(process.env.TOLVEK_BUILD_DIR, 'reports-test-output')
  : mkdtempSync(join(tmpdir(), 'tolvek-reports-out-'));
mkdirSync(outDir, { recursive: true });

let m;
let font;
before(async () => {
  m = await loadReports();
  font = fontBase64();
});

const write = (name, content) => {
  const file = join(outDir, name);
  writeFileSync(file, content);
  return file;
};
const xmllint = (file) => exec('xmllint', ['--noout', file]);
const pdfText = async (file, ...args) => (await exec('pdftotext', [...args, '-enc', 'UTF-8', file, '-'], { maxBuffer: 64 << 20 })).stdout;
const pdfPages = async (file) => Number(/Pages:\s+(\d+)/.exec((await exec('pdfinfo', [file])).stdout)[1]);
const pdf = async (name, run) => write(name, await m.buildPdfReport(run, { font, locale: 'en-US', now: new Date('2026-02-01T08:00:00Z') }));

describe('JUnit XML read by other tools', () => {
  it('xmllint, test-results-parser and junit-report-merger agree on the totals', async () => {
    const mixed = write('mixed.xml', m.buildJUnitReport(m.mixedRun()));
    const empty = write('empty.xml', m.buildJUnitReport(m.run([])));
    await xmllint(mixed);
    await xmllint(empty);

    const r = parseJUnit({ type: 'junit', files: [mixed] });
    assert.deepEqual([r.total, r.failed, r.passed, r.duration], [7, 2, 5, 71535]);
    assert.equal(r.suites.length, 5);
    const statuses = r.suites.flatMap((s) => s.cases.map((c) => c.status));
    assert.deepEqual(statuses, ['PASS', 'FAIL', 'PASS', 'FAIL', 'SKIP', 'PASS', 'PASS']);
    const http = r.suites[1].cases[0];
    assert.equal(http.failure, 'HTTP 500 Internal Server Error');
    assert.equal(r.suites[3].name, '<script>alert(1)</script>');
    assert.equal(r.suites[4].name, 'Получить пользователя Ωμέγα');

    const e = parseJUnit({ type: 'junit', files: [empty] });
    assert.deepEqual([e.total, e.failed, e.duration, e.suites.length], [0, 0, 0, 0]);

    const merged = join(outDir, 'merged.xml');
    await mergeFiles(merged, [mixed, empty, write('one.xml', m.buildJUnitReport(m.run([m.result('x', 'Other', 503, { statusText: 'Service Unavailable' })])))]);
    await xmllint(merged);
    const mr = parseJUnit({ type: 'junit', files: [merged] });
    assert.deepEqual([mr.total, mr.failed, mr.suites.length], [8, 3, 6]);
  });

  it('stays valid XML with control characters, lone surrogates and quotes in every text', async () => {
    const nasty = 'bad\u0000\u0007\u001f\ud83d\uffff"quoted" & \'single\' <tag>\nline';
    const run = m.run(
      [
        m.result('a', nasty, 200, { tests: [{ name: nasty, passed: false, error: nasty }] }),
        m.result('b', nasty, 0, { statusText: nasty }),
      ],
      { collectionName: nasty },
    );
    const file = write('nasty.xml', m.buildJUnitReport(run));
    await xmllint(file);
    const r = parseJUnit({ type: 'junit', files: [file] });
    assert.deepEqual([r.total, r.failed], [2, 2]);
    assert.equal(r.suites[0].cases[0].name, 'bad"quoted" & \'single\' <tag>\nline');
  });

  it('a large run stays valid and counted', async () => {
    const file = write('large.xml', m.buildJUnitReport(m.largeRun(2000)));
    await xmllint(file);
    const r = parseJUnit({ type: 'junit', files: [file] });
    assert.equal(r.suites.length, 2000);
    assert.equal(r.total, 2000);
    assert.equal(r.suites[1].name, 'Fetch record number 1 of the large collection [Iteration 2]');
  });
});

describe('PDF read by poppler', () => {
  it('prints the texts, "↳", non-Latin names and the cut long name', async () => {
    const run = m.mixedRun();
    run.results.push(m.result('long', 'A very long request name '.repeat(8), 200, { time: 42 }));
    const file = await pdf('mixed.pdf', run);
    assert.equal(await pdfPages(file), 1);
    const text = await pdfText(file, '-layout');
    for (const expected of [
      'Collection Run Report',
      'Collection:',
      'My API: v2!',
      'Environment:',
      'Staging',
      'Status:',
      'Stopped',
      'Configuration',
      '• Delay between requests: 250ms',
      '• Retry failed requests: 2 times (delay: 1000ms)',
      '• Stop on first failure: enabled',
      'Summary',
      'Total Time',
      '1.19m',
      'Total response size: 1.91 MB',
      'Request Results',
      'Request Name',
      '↳ Retried 2 time(s)',
      'Получить пользователя Ωμέγα',
      '<script>alert(1)</script>',
      'Generated by Tolvek API Client on 2/1/2026, 8:00:00',
    ]) {
      assert.ok(text.includes(expected), `PDF text lacks ${JSON.stringify(expected)}:\n${text}`);
    }
    assert.match(text, /\b6\s+GET\s+A very long request name A very long.*\.\.\.\s+200\s+42ms/);
    assert.doesNotMatch(text, /No requests executed/);
  });

  it('cuts a long name so it ends inside its 65 mm column', async () => {
    const file = await pdf('long.pdf', m.run([m.result('l', 'W'.repeat(120), 200), m.result('c', 'Ж'.repeat(120), 200)]));
    const html = await pdfText(file, '-bbox');
    const words = [...html.matchAll(/<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)<\/word>/g)];
    const cut = words.filter((w) => w[3].endsWith('...'));
    assert.equal(cut.length, 2);
    const mm = (pt) => (Number(pt) * 25.4) / 72;
    for (const w of cut) {
      assert.ok(Math.abs(mm(w[1]) - 45) < 0.5, `name starts at ${mm(w[1])} mm`);
      assert.ok(mm(w[2]) <= 45 + 65 + 0.2, `name ends at ${mm(w[2])} mm`);
      assert.ok(mm(w[2]) > 45 + 60, `name cut too short: ends at ${mm(w[2])} mm`);
    }
  });

  it('puts texts where the layout says: margins, value column, summary columns, table columns', async () => {
    const file = await pdf('layout.pdf', m.mixedRun());
    const words = [...(await pdfText(file, '-bbox')).matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)<\/word>/g)].map(
      (w) => ({ x: (Number(w[1]) * 25.4) / 72, y: (Number(w[2]) * 25.4) / 72, text: w[3] }),
    );
    const header = words.find((x) => x.text === 'Method').y;
    const at = (text) => {
      const inHeader = ['Request', 'Status', 'Time', 'Size'].includes(text);
      const w = words.find((x) => x.text === text && (!inHeader || Math.abs(x.y - header) < 1));
      assert.ok(w, `no word ${text}`);
      return Math.round(w.x * 2) / 2;
    };
    // Glyphs start a little right of their origin: compare to the half millimetre.
    assert.deepEqual(
      ['Collection', 'Collection:', 'Staging', 'Total', 'Passed', 'Failed', 'Method', 'Request', 'Status', 'Time', 'Size'].map(at),
      [20, 20, 50, 20, 62.5, 105, 30, 45, 115, 135, 160],
    );
    assert.equal(at('#'), 22);
    assert.equal(at('↳'), 32);
  });

  it('an empty run gives a one-page PDF with "No requests executed"', async () => {
    const file = await pdf('empty.pdf', m.run([], { status: undefined }));
    assert.equal(await pdfPages(file), 1);
    const text = await pdfText(file);
    assert.match(text, /No requests executed/);
    assert.match(text, /Status:\s+Completed/);
    assert.doesNotMatch(text, /Configuration/);
  });

  it('breaks pages and keeps every row', async () => {
    const n = 120;
    const run = m.largeRun(n);
    const file = await pdf('pages.pdf', run);
    const pages = await pdfPages(file);
    assert.ok(pages >= 3 && pages <= 5, `${pages} pages`);
    const text = await pdfText(file);
    for (const i of [1, 37, 60, n]) assert.match(text, new RegExp(`^${i}\\s`, 'm'), `row ${i}`);
    // Every page after the first starts with a row, at the top margin.
    const second = await pdfText(file, '-f', '2', '-l', '2');
    assert.match(second.trimStart(), /^\d+\s/);
    const retried = run.results.filter((r) => r.retryCount > 0).length;
    assert.equal((text.match(/↳ Retried 1 time\(s\)/g) ?? []).length, retried);
  });
});

after(() => console.log(`report files in ${outDir}`));
