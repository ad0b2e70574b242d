// Run reports in the real window: the HTML report shown by the web view itself (names as text,
// its own style sheet applied, rows that open and close).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { Tolvek, screenshot, waitFor } from './lib/app.mjs';
import { loadReports } from '../reports/loadReports.mjs';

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
  });
});
