// Run reports of 10,000 results in Node: HTML and JUnit made as the page makes them (in slices
// between frames) and at once, the PDF build as the page runs it (in a worker; the calling thread
// only hands the run over and takes the base64 back), and the PDF build alone on one thread.
// Anchors measured in the same run: JSON.stringify of the same run record (HTML, JUnit); jsPDF
// writing the same texts plainly with the same font (PDF; see ui_reports_anchor.mjs); the longest
// block of the same thread waiting idle as long as the PDF took (calling-thread blocks).
// Run: bench/ui_reports_bench.sh [runs] [results]
import { Worker } from 'node:worker_threads';
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { fontBase64, loadReports } from '../tests/reports/loadReports.mjs';
import { plainTextPdf } from './ui_reports_anchor.mjs';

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

const f = {
  anchor: [], pdfAnchor: [], idleBlock: [],
  html: [], htmlBlock: [], htmlWhole: [], junit: [], junitBlock: [], junitWhole: [],
  pdfWorker: [], pdfWorkerBlock: [], pdfPage: [],
};
let pdfBytes = 0;
let anchorBytes = 0;
for (let i = 0; i < RUNS; i++) {
  f.anchor.push(time(() => JSON.stringify(run)));
  const html = await longestBlock(() => m.joinPiecesInSlices(m.htmlPieces(run), '\n'));
  f.html.push(html.total);
  f.htmlBlock.push(html.worst);
  f.htmlWhole.push(time(() => m.buildHtmlReport(run)));
  const junit = await longestBlock(() => m.joinPiecesInSlices(m.junitPieces(run), '\n'));
  f.junit.push(junit.total);
  f.junitBlock.push(junit.worst);
  f.junitWhole.push(time(() => m.buildJUnitReport(run)));

  const w = new Worker(new URL(`data:text/javascript,${encodeURIComponent(workerSource)}`));
  const inWorker = await longestBlock(async () => {
    const reply = new Promise((resolve) => w.once('message', (base64) => resolve(new TextDecoder().decode(base64))));
    // What the page sends: the printed fields as flat columns, moved rather than copied.
    const job = await m.toPdfJob(run, new Date());
    w.postMessage({ job, font: fontBytes }, m.transferables(job));
    return reply;
  });
  await w.terminate();
  f.pdfWorker.push(inWorker.total);
  f.pdfWorkerBlock.push(inWorker.worst);
  // The same wait with no work at all: what the machine's own scheduling costs the thread.
  f.idleBlock.push((await longestBlock(() => new Promise((r) => setTimeout(r, inWorker.total)))).worst);
  pdfBytes = (inWorker.value.length * 3) / 4;

  let t = performance.now();
  await m.buildPdfReport(run, { font, sliceMs: 1e9 });
  f.pdfPage.push(performance.now() - t);
  t = performance.now();
  anchorBytes = plainTextPdf(m, run, font);
  f.pdfAnchor.push(performance.now() - t);
}

const a = median(f.anchor);
const pa = median(f.pdfAnchor);
const line = (label, xs, budget, ref = a) =>
  console.log(`${label.padEnd(38)} median ${median(xs).toFixed(1).padStart(8)} ms   ×anchor ${(median(xs) / ref).toFixed(2).padStart(6)}   budget ${budget}`);
console.log(`run reports of ${N} results in Node, ${RUNS} runs (PDF ${(pdfBytes / 1048576).toFixed(2)} MiB; load average ${loadavg().map((x) => x.toFixed(1)).join(' ')})`);
console.log(`anchor JSON.stringify(run)              median ${a.toFixed(1).padStart(8)} ms`);
console.log(`anchor jsPDF, same texts plainly         median ${pa.toFixed(1).padStart(8)} ms   (${(anchorBytes / 1048576).toFixed(2)} MiB)`);
line('HTML, in slices as the page makes it', f.html, '≤ 1000 ms');
line('  longest block of the thread', f.htmlBlock, '≤ 100 ms');
line('  made at once', f.htmlWhole, 'info');
line('JUnit XML, in slices', f.junit, '≤ 1000 ms');
line('  longest block of the thread', f.junitBlock, '≤ 100 ms');
line('  made at once', f.junitWhole, 'info');
line('PDF (worker, as the page runs it)', f.pdfWorker, '≤ 10000 ms', pa);
line('  longest block of the calling thread', f.pdfWorkerBlock, '≤ 100 ms', median(f.idleBlock));
console.log(`    (same wait idle: longest block median ${median(f.idleBlock).toFixed(1)} ms: the ratio above is to it)`);
line('PDF build alone (one thread)', f.pdfPage, 'info', pa);
