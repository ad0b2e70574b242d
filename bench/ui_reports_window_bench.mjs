// Run reports of a stored 10,000-result run exported from the runner's "Export" menu in the real
// window: time from the menu click to the save call (the report built and handed over), and the
// page's frames meanwhile (longest requestAnimationFrame gap) for each format. The native dialog
// is answered as cancelled in the page, so only the page's own work is timed.
// Anchors in the same run: JSON.stringify of the same stored rows in the page (HTML, JUnit);
// jsPDF writing the same texts plainly with the same font, in Node on the same machine between
// the window's runs (PDF; see ui_reports_anchor.mjs); the longest frame gap of the page sitting
// idle for as long as the PDF took (frames).
// Run: bench/ui_reports_window_bench.sh [build-dir] [runs] [results]
import { Tolvek, byRole, click, waitFor } from '../tests/e2e/lib/app.mjs';
import { loadavg } from 'node:os';
import { fontBase64, loadReports } from '../tests/reports/loadReports.mjs';
import { plainTextPdf } from './ui_reports_anchor.mjs';

const RUNS = Number(process.argv[2] ?? 3);
const N = Number(process.argv[3] ?? 10_000);
const m = await loadReports();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];

const run = m.largeRun(N);
const runRow = {
  id: run.id,
  collectionName: run.collectionName,
  environmentName: run.environmentName,
  timestamp: run.timestamp.getTime(),
  config: { delayMs: 0, retryCount: 0, retryDelayMs: 1000, stopOnFailure: false },
  iterationCount: run.iterationCount,
  dataFileInfo: null,
  status: 'completed',
};
const rows = run.results.map((r, i) => ({
  id: `${run.id}-${r.requestId}-${i}`,
  runId: run.id,
  requestId: r.requestId,
  indexInRun: i,
  request: r.request,
  response: { status: r.response.status, statusText: r.response.statusText, timeMs: r.response.time, size: r.response.size, headers: {}, body: null },
  ...(r.testResults ? { testResults: r.testResults } : {}),
  iterationIndex: r.iterationIndex,
  errorCategory: 'none',
  retryCount: r.retryCount,
}));

const app = await Tolvek.start();
try {
  await app.open();
  await click(app, await byRole(app, 'button', 'Collection Runner'));
  await waitFor(() => app.exec(() => !!document.querySelector('section[aria-label="History"]')), { message: 'the runner view', timeout: 60_000 });
  await app.evalAsync((r) => window.__e2e.idbPut('PellanRunner_DB', 'runs', [r]), runRow);
  for (let i = 0; i < rows.length; i += 2000) {
    await app.evalAsync((part) => window.__e2e.idbPut('PellanRunner_DB', 'results', part), rows.slice(i, i + 2000));
  }
  await app.open();
  await click(app, await byRole(app, 'button', 'Collection Runner'));
  const entry = await waitFor(
    () => app.wd('POST', '/execute/sync', { script: `return [...document.querySelectorAll('[role=option]')].find((o) => o.textContent.includes(arguments[0])) ?? null`, args: [run.collectionName] }),
    { message: 'the stored run', timeout: 120_000 },
  );
  await click(app, entry);
  await byRole(app, 'button', 'Export', { timeout: 60_000 });

  // The save call answers "cancelled" at once and notes when it came; frames are watched meanwhile.
  await app.exec(() => {
    const api = window.desktopAPI;
    window.__bench = { saves: [] };
    api.saveFile = async (o) => {
      window.__bench.saves.push({ at: performance.now(), length: (o && o.content ? o.content.length : 0), name: o && o.defaultPath });
      return { success: false, filePath: null };
    };
    document.addEventListener('click', (e) => {
      if (e.target instanceof Element && e.target.closest('[role=menuitem]')) {
        const b = window.__bench;
        b.clickAt = performance.now();
        // When the page's thread is next free for a task: what the click's own handling held it for.
        setTimeout(() => (b.freeAt = performance.now()), 0);
      }
    }, true);
  });
  const watchFrames = () =>
    app.exec(() => {
      const b = window.__bench;
      b.gaps = [];
      let last = performance.now();
      b.long = [];
      const loop = (t) => {
        b.gaps.push(t - last);
        if (t - last > 50) b.long.push([Math.round(last), Math.round(t - last)]);
        last = t;
        if (!b.stop) requestAnimationFrame(loop);
      };
      b.stop = false;
      requestAnimationFrame(loop);
    });
  const stopFrames = () =>
    app.exec(() => {
      const b = window.__bench;
      b.stop = true;
      const g = [...b.gaps].sort((x, y) => x - y);
      const marks = performance
        .getEntriesByType('mark')
        .filter((e) => e.name.startsWith('pdf-report:') && e.startTime >= (b.clickAt ?? 0))
        .map((e) => [e.name.slice('pdf-report:'.length), Math.round(e.startTime)]);
      return { worst: g[g.length - 1] ?? 0, p95: g[Math.floor(g.length * 0.95)] ?? 0, long: b.long, marks };
    });

  const figures = { pdf: [], html: [], junit: [], pdfWorst: [], htmlWorst: [], junitWorst: [], pdfP95: [], idleWorst: [], anchor: [], pdfAnchor: [], load: [] };
  const font = fontBase64();
  for (let k = 0; k < RUNS; k++) {
    figures.anchor.push(
      await app.evalAsync(async () => {
        const rows = await window.__e2e.idbAll('PellanRunner_DB', 'results');
        const t = performance.now();
        JSON.stringify(rows);
        return performance.now() - t;
      }),
    );
    const t = performance.now();
    plainTextPdf(m, run, font);
    figures.pdfAnchor.push(performance.now() - t);
    figures.load.push(loadavg()[0]);
    // The PDF first, after a pause, so the garbage of the other reports is not collected in its frames.
    await new Promise((r) => setTimeout(r, 1000));
    for (const [format, label] of [['pdf', 'Export as PDF'], ['html', 'Export as HTML'], ['junit', 'Export as JUnit XML']]) {
      const count = await app.exec(() => window.__bench.saves.length);
      await watchFrames();
      await click(app, await byRole(app, 'button', 'Export'));
      await click(app, await byRole(app, 'menuitem', label));
      const save = await waitFor(() => app.exec((c) => (window.__bench.saves.length > c ? window.__bench.saves[c] : null), count), {
        message: `the ${format} save`,
        timeout: 120_000,
        interval: 20,
      });
      const clickAt = await app.exec(() => window.__bench.clickAt);
      figures[format].push(save.at - clickAt);
      // Frames until the page is done with the report (the save call is its last step).
      const f = await stopFrames();
      figures[`${format}Worst`].push(f.worst);
      const freeAt = await app.exec(() => window.__bench.freeAt);
      if (process.env.REPORTS_BENCH_TRACE) console.log(JSON.stringify({ format, clickAt: Math.round(clickAt), freeAt: Math.round(freeAt), saveAt: Math.round(save.at), long: f.long, marks: f.marks }));
      if (format === 'pdf') {
        figures.pdfP95.push(f.p95);
        await watchFrames();
        await new Promise((r) => setTimeout(r, save.at - clickAt));
        figures.idleWorst.push((await stopFrames()).worst);
      }
      await new Promise((r) => setTimeout(r, 300));
    }
  }
  const a = median(figures.anchor);
  const pa = median(figures.pdfAnchor);
  const idle = median(figures.idleWorst);
  const show = (label, xs, budget, ref = a) =>
    console.log(`${label.padEnd(36)} median ${median(xs).toFixed(1).padStart(8)} ms   ×anchor ${(median(xs) / ref).toFixed(2).padStart(7)}   budget ${budget}`);
  console.log(`run reports of ${N} stored results in the real window, ${RUNS} runs (load average ${figures.load.map((x) => x.toFixed(1)).join(', ')})`);
  console.log(`anchor JSON.stringify(stored rows)   median ${a.toFixed(1).padStart(8)} ms`);
  console.log(`anchor jsPDF, same texts plainly      median ${pa.toFixed(1).padStart(8)} ms   (Node)`);
  show('HTML: click to save call', figures.html, '≤ 1000 ms');
  show('HTML: longest frame meanwhile', figures.htmlWorst, '≤ 100 ms (anchor: idle page)', idle);
  show('JUnit XML: click to save call', figures.junit, '≤ 1000 ms');
  show('JUnit: longest frame meanwhile', figures.junitWorst, '≤ 100 ms (anchor: idle page)', idle);
  show('PDF: click to save call', figures.pdf, '≤ 10000 ms (anchor: jsPDF plainly)', pa);
  show('PDF: longest frame meanwhile', figures.pdfWorst, '≤ 100 ms (anchor: idle page)', idle);
  show('PDF: frame p95 meanwhile', figures.pdfP95, 'info (anchor: idle page)', idle);
  console.log(`idle page, same wait: longest frame median ${idle.toFixed(1)} ms`);
} finally {
  await app.dispose();
}
