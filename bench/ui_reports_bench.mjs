// Run reports of 10,000 results: HTML and JUnit build times, and the PDF build as the page runs it
// (in a worker; the page thread only hands the run over and takes the base64 back), and the PDF
// build alone on one thread, without the worker's start and hand-over.
// Anchors measured in the same run: JSON.stringify of the same run record (build times), and the
// longest block of the same thread waiting idle as long as the PDF took (page-thread blocks).
// Run: node bench/ui_reports_bench.mjs [runs] [results]
import { Worker } from 'node:worker_threads';
import { readFileSync } from 'node:fs';
import { fontBase64, loadReports } from '../tests/reports/loadReports.mjs';

const RUNS = Number(process.argv[2] ?? 5);
const N = Number(process.argv[3] ?? 10_000);
const m = await loadReports();
const font = fontBase64();
// The worker gets the font file's bytes, as the page's worker fetches them.
const fontBytes = new Uint8Array(readFileSync(new URL('../ui/src/features/runner/reports/fonts/DejaVuSans.ttf', import.meta.url)));
const run = m.largeRun(N);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const time = (fn) => {
  const t = performance.now();
  fn();
  return performance.now() - t;
};

/** Longest gap between 1 ms ticks of the thread while `work` runs: the longest frame it would cost. */
async function longestBlock(work) {
  let last = performance.now();
  let worst = 0;
  const tick = setInterval(() => {
    const now = performance.now();
    worst = Math.max(worst, now - last);
    last = now;
  }, 1);
  const t = performance.now();
  const value = await work();
  const total = performance.now() - t;
  clearInterval(tick);
  worst = Math.max(worst, performance.now() - last);
  return { total, worst, value };
}

// The page's worker job, with the module the page bundles.
const workerSource = `
  import { parentPort } from 'node:worker_threads';
  const m = await import(${JSON.stringify(m.moduleUrl)});
  parentPort.on('message', async ({ job, font }) => {
    const bytes = await m.buildPdfReport(m.fromPdfJob(job), { font: m.bytesToBinary(font), sliceMs: 1e9 });
    const base64 = new TextEncoder().encode(await m.bytesToBase64(bytes, 1e9));
    parentPort.postMessage(base64, [base64.buffer]);
  });
`;

const anchor = [];
const idleBlock = [];
const html = [];
const junit = [];
const pdfWorker = [];
const pdfWorkerBlock = [];
const pdfPage = [];
const pdfPageBlock = [];
let pdfBytes = 0;
for (let i = 0; i < RUNS; i++) {
  anchor.push(time(() => JSON.stringify(run)));
  html.push(time(() => m.buildHtmlReport(run)));
  junit.push(time(() => m.buildJUnitReport(run)));

  const w = new Worker(new URL(`data:text/javascript,${encodeURIComponent(workerSource)}`));
  const inWorker = await longestBlock(async () => {
    const reply = new Promise((resolve) => w.once('message', (base64) => resolve(new TextDecoder().decode(base64))));
    // What the page sends: the printed fields as flat columns, moved rather than copied.
    const job = await m.toPdfJob(run, new Date());
    w.postMessage({ job, font: fontBytes }, m.transferables(job));
    return reply;
  });
  await w.terminate();
  pdfWorker.push(inWorker.total);
  // The same wait with no work at all: what the machine's own scheduling costs the thread.
  idleBlock.push((await longestBlock(() => new Promise((r) => setTimeout(r, inWorker.total)))).worst);
  pdfWorkerBlock.push(inWorker.worst);
  pdfBytes = (inWorker.value.length * 3) / 4;

  const inPage = await longestBlock(() => m.buildPdfReport(run, { font }));
  pdfPage.push(inPage.total);
  pdfPageBlock.push(inPage.worst);
}

const a = median(anchor);
const line = (label, xs, budget) =>
  console.log(`${label.padEnd(34)} median ${median(xs).toFixed(1).padStart(8)} ms   ×anchor ${(median(xs) / a).toFixed(1).padStart(6)}   budget ${budget}`);
console.log(`run reports of ${N} results, ${RUNS} runs (PDF ${(pdfBytes / 1048576).toFixed(2)} MiB)`);
console.log(`anchor JSON.stringify(run)          median ${a.toFixed(1).padStart(8)} ms`);
line('HTML', html, '≤ 1000 ms');
line('JUnit XML', junit, '≤ 1000 ms');
line('PDF (worker, as the page runs it)', pdfWorker, '≤ 10000 ms');
line('  longest page-thread block', pdfWorkerBlock, '≤ 100 ms');
console.log(`    (same wait idle: longest block median ${median(idleBlock).toFixed(1)} ms; ratio ${(median(pdfWorkerBlock) / median(idleBlock)).toFixed(2)})`);
line('PDF build alone (one thread)', pdfPage, 'info');
