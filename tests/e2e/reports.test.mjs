// Run reports in the real window: the HTML report shown by the web view itself (names as text,
// its own style sheet applied, rows that open and close), and the runner's "Export" menu saving
// each format through the native save dialog: files read back by xmllint and poppler, the notice
// only after a real write, nothing on Cancel, an error when the file cannot be written.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { promisify } from 'node:util';
import { Tolvek, answerFileDialog, byRole, click, run as runCmd, screenshot, tempDir, waitFor } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';
import { loadReports } from '../reports/loadReports.mjs';

const exec = promisify(execFile);
const toasts = (app) => app.exec(() => [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent));
const waitToast = (app, text) => waitFor(async () => (await toasts(app)).some((t) => t.includes(text)), { message: `toast "${text}"` });

/** The run store's rows for a run record, as the runner writes them. */
function storedRows(run) {
  const runRow = {
    id: run.id,
    collectionName: run.collectionName,
    environmentName: run.environmentName,
    timestamp: run.timestamp.getTime(),
    config: { delayMs: run.options.delayMs, retryCount: run.options.retryCount, retryDelayMs: run.options.retryDelayMs, stopOnFailure: run.options.stopOnFailure },
    iterationCount: run.iterationCount,
    dataFileInfo: run.dataFileInfo ?? null,
    status: run.status,
  };
  const results = run.results.map((r, i) => ({
    id: `${run.id}-${r.requestId}-${1_000 + i}`,
    runId: run.id,
    requestId: r.requestId,
    indexInRun: 1_000 + i,
    request: r.request,
    response: { status: r.response.status, statusText: r.response.statusText, timeMs: r.response.time, size: r.response.size, headers: {}, body: null },
    ...(r.testResults ? { testResults: r.testResults } : {}),
    iterationIndex: r.iterationIndex ?? 0,
    errorCategory: r.errorCategory ?? 'none',
    skipped: !!r.skipped,
    retryCount: r.retryCount ?? 0,
  }));
  return { runRow, results };
}

const SHOTS = join(process.env.TOLVEK_BUILD_DIR || dirname(process.env.TOLVEK_BINARY || '.'), 'e2e-screens', 'reports');

describe('run reports in the real window', () => {
  let app;
  let m;
  let shot = 0;
  const snap = (name) => screenshot(app, SHOTS, `${String(++shot).padStart(2, '0')}-${name}`);

  before(async () => {
    m = await loadReports();
    app = await Tolvek.start();
    await app.open();
  });
  after(async () => {
    await app?.dispose();
  });

  test('the HTML report renders in the web view with a <script> name shown as text', async () => {
    const run = m.mixedRun();
    // A name that would run if it were markup.
    run.results.push(m.result('x', '<img src=x onerror="window.parent.__reportRan=1"><script>window.parent.__reportRan=2</script>', 200));
    const html = m.buildHtmlReport(run);
    await app.exec((text) => {
      window.__reportRan = 0;
      const frame = document.createElement('iframe');
      frame.id = 'report-frame';
      frame.title = 'Run report';
      frame.style.cssText = 'position:fixed;inset:0;width:100vw;height:100vh;border:0;z-index:99999;background:#fff';
      frame.srcdoc = text;
      document.body.appendChild(frame);
    }, html);
    const inFrame = (fn) =>
      app.exec(`function () { const d = document.getElementById('report-frame').contentDocument; return (${fn})(d); }`);
    await waitFor(() => inFrame((d) => d.readyState === 'complete' && d.querySelectorAll('.result-row').length === 6), {
      message: 'the report in the frame',
    });
    const seen = await inFrame((d) => ({
      scripts: d.querySelectorAll('script, img').length,
      names: [...d.querySelectorAll('.result-row .name')].map((e) => e.textContent),
      title: d.title,
      background: getComputedStyle(d.body).backgroundColor,
      failBorder: getComputedStyle(d.querySelector('.result-row.fail')).borderLeftColor,
      skippedStatus: d.querySelector('.result-row.skipped .status').textContent,
      stats: [...d.querySelectorAll('.stat')].map((s) => s.textContent),
    }));
    assert.equal(seen.scripts, 0);
    assert.ok(seen.names.includes('<script>alert(1)</script>'), JSON.stringify(seen.names));
    assert.ok(seen.names.some((n) => n.startsWith('<img src=x onerror=')));
    assert.ok(seen.names.includes('Получить пользователя Ωμέγα'));
    assert.equal(seen.title, 'My API: v2! — Run Report');
    assert.equal(seen.background, 'rgb(15, 15, 15)');
    assert.equal(seen.failBorder, 'rgb(248, 113, 113)');
    assert.equal(seen.skippedStatus, 'Skipped');
    assert.deepEqual(seen.stats, ['6Total', '4Passed', '2Failed', `${m.htmlDuration(71_635)}Duration`]);
    assert.equal(await app.exec(() => window.__reportRan), 0);
    await snap('html-report-closed');

    // A row opens on its summary and shows its tests.
    await inFrame((d) => d.querySelector('.result-row summary').click());
    const table = await inFrame((d) => {
      const row = d.querySelector('.result-row');
      const t = row.querySelector('table.tests');
      return { open: row.open, visible: t.getBoundingClientRect().height > 0, rows: [...t.querySelectorAll('tbody tr')].map((r) => r.textContent) };
    });
    assert.deepEqual(table, {
      open: true,
      visible: true,
      rows: ['✓status is 200', `✗has <items> & "count"expected 'a' to equal 'b'`, '✓is fast'],
    });
    await app.execAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await snap('html-report-row-open');
    assert.equal(await app.exec(() => window.__reportRan), 0);
    await app.exec(() => document.getElementById('report-frame').remove());
  });

  test('the Export menu saves PDF, HTML and JUnit XML through the save dialog and says so only when written', async () => {
    const out = tempDir('tolvek-e2e-reports-');
    const run = m.mixedRun();
    const { runRow, results } = storedRows(run);
    // The view makes the database after it first shows; the rows go in once its stores are there, then
    // the page starts again.
    await click(app, await byRole(app, 'button', 'Collection Runner'));
    await app.idbPut('runs', [runRow], 'PellanRunner_DB');
    await app.idbPut('results', results, 'PellanRunner_DB');
    await app.open();
    await click(app, await byRole(app, 'button', 'Collection Runner'));
    const entry = await waitFor(
      () => app.wd('POST', '/execute/sync', { script: `return [...document.querySelectorAll('[role=option]')].find((o) => o.textContent.includes(arguments[0])) ?? null`, args: [run.collectionName] }),
      { message: 'the stored run in the history' },
    );
    await click(app, entry);
    await snap('runner-results');

    const exportAs = async (label, path) => {
      await click(app, await byRole(app, 'button', 'Export'));
      await click(app, await byRole(app, 'menuitem', label));
      if (path) await answerFileDialog(app, path);
    };

    const pdf = join(out, 'report.pdf');
    await exportAs('Export as PDF', pdf);
    await waitToast(app, 'Run report exported as PDF');
    const pdfText = (await exec('pdftotext', ['-layout', '-enc', 'UTF-8', pdf, '-'])).stdout;
    for (const t of ['Collection Run Report', 'My API: v2!', 'Stopped', '↳ Retried 2 time(s)', 'Получить пользователя Ωμέγα', '<script>alert(1)</script>']) {
      assert.ok(pdfText.includes(t), `PDF lacks ${t}`);
    }
    assert.match((await exec('pdffonts', [pdf])).stdout, /DejaVuSans\s+CID TrueType\s+Identity-H\s+yes/);
    await snap('pdf-exported');

    const html = join(out, 'report.html');
    await exportAs('Export as HTML', html);
    await waitToast(app, 'Run report exported as HTML');
    const page = readFileSync(html, 'utf8');
    assert.ok(page.includes('&lt;script&gt;alert(1)&lt;/script&gt;'));
    assert.ok(!page.includes('<script>'));

    const xml = join(out, 'report.xml');
    await exportAs('Export as JUnit XML', xml);
    await waitToast(app, 'Run report exported as JUnit XML');
    await exec('xmllint', ['--noout', xml]);
    assert.match(readFileSync(xml, 'utf8'), /<testsuites name="My API: v2!" tests="7" failures="2" time="71.535">/);

    // Cancel: no notice at all.
    // The earlier notices go by themselves first (the page owns their nodes; removing them by hand
    // breaks the page's own later removal).
    await waitFor(async () => (await toasts(app)).length === 0, { timeout: 15000, message: 'the earlier notices to go' });
    const before = 0;
    await exportAs('Export as JUnit XML');
    const [dialog] = await waitFor(async () => {
      const w = await app.otherWindows();
      return w.length ? w : null;
    }, { message: 'the save dialog' });
    await app.activate(dialog);
    await runCmd('xdotool', ['key', 'Escape']);
    await waitFor(async () => (await app.otherWindows()).length === 0, { message: 'the dialog to close' });
    await new Promise((r) => setTimeout(r, 1500));
    await snap('export-cancelled');
    assert.deepEqual((await toasts(app)).slice(before).filter((t) => /Run report|Failed to export/.test(t)), []);

    // A place that cannot be written (not even by root): the error notice, never the success one.
    const blocked = '/proc/tolvek-run-report.xml';
    await exportAs('Export as JUnit XML', blocked);
    await waitToast(app, 'Failed to export run report');
    assert.ok(!existsSync(blocked));
    assert.ok(!(await toasts(app)).slice(before).some((t) => t.includes('Run report exported')));
    await snap('export-failed');
  });

  test('the runner with a stored run passes the accessibility check in the dark and light themes', async () => {
    await assertAccessible(app, 'runner with a stored run');
  });
});
