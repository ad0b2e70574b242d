// A self-contained HTML page of a run: summary boxes and one collapsible row per result.
import type { RunRecord, RunResult } from '../types';
import {
  htmlDuration,
  iterationCountOf,
  kilobytes,
  localDateTime,
  methodOf,
  requestNameOf,
  resultPassed,
  runDate,
  runTotals,
  sizeOf,
  statusOf,
  testsOf,
  timeOf,
} from './format';
import { joinPieces } from './slices';

const SPECIAL = /[&<>"]/;

export function htmlText(value: unknown): string {
  const s = String(value ?? '');
  if (!SPECIAL.test(s)) return s;
  return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

const STYLE = `
*{box-sizing:border-box}
body{margin:0;padding:20px;background:#0f0f0f;color:#e0e0e0;font-family:system-ui,-apple-system,"Segoe UI",Roboto,Helvetica,Arial,sans-serif;font-size:14px;line-height:1.4}
h1{margin:0 0 6px;font-size:22px}
.meta{color:#9ca3af;margin-bottom:16px}
.stats{display:flex;gap:12px;margin-bottom:20px;flex-wrap:wrap}
.stat{background:#1a1a1a;border:1px solid #2a2a2a;border-radius:8px;padding:12px 16px;min-width:120px}
.stat .value{font-size:22px;font-weight:600}
.stat .label{color:#9ca3af;font-size:12px;text-transform:uppercase;letter-spacing:.04em}
.stat.pass .value{color:#4ade80}
.stat.fail .value{color:#f87171}
.result-row{background:#161616;border:1px solid #262626;border-left:4px solid #6b7280;border-radius:6px;margin-bottom:6px}
.result-row.pass{border-left-color:#4ade80}
.result-row.fail{border-left-color:#f87171}
.result-row.skipped{border-left-color:#6b7280}
.result-row summary{cursor:pointer;padding:8px 12px;display:flex;gap:10px;align-items:center;flex-wrap:wrap}
.method{font-family:ui-monospace,monospace;font-size:11px;font-weight:700;background:#262626;border-radius:10px;padding:2px 8px}
.name{font-weight:600}
.iter{background:#1e3a8a;color:#bfdbfe;border-radius:10px;padding:1px 8px;font-size:11px}
.status.pass{color:#4ade80}
.status.fail{color:#f87171}
.status.skipped{color:#6b7280}
.timing,.size{color:#9ca3af;font-size:12px}
.detail{padding:0 12px 10px}
.url{font-family:ui-monospace,monospace;font-size:12px;color:#9ca3af;word-break:break-all;margin-bottom:6px}
table.tests{border-collapse:collapse;width:100%;font-size:12px}
table.tests th,table.tests td{text-align:left;padding:4px 6px;border-top:1px solid #262626;vertical-align:top}
table.tests tr.pass td:first-child{color:#4ade80}
table.tests tr.fail td:first-child{color:#f87171}
@media print{body{background:#fff;color:#000}.stat,.result-row{background:#fff;border-color:#ccc}.meta,.timing,.size,.url,.stat .label{color:#000}}
`;

function resultRow(r: RunResult, multi: boolean): string {
  const state = r.skipped ? 'skipped' : resultPassed(r) ? 'pass' : 'fail';
  const status = r.skipped ? 'Skipped' : `${statusOf(r)} ${r.response?.statusText ?? ''}`.trimEnd();
  const summary = [
    `<span class="method">${htmlText(methodOf(r))}</span>`,
    `<span class="name">${htmlText(requestNameOf(r))}</span>`,
    multi ? `<span class="iter">Iter ${(Number(r.iterationIndex) || 0) + 1}</span>` : '',
    `<span class="status ${state}">${htmlText(status)}</span>`,
    `<span class="timing">${htmlDuration(timeOf(r))}</span>`,
    `<span class="size">${kilobytes(sizeOf(r))}</span>`,
  ].join('');
  const url = r.request?.url ? `<div class="url">${htmlText(r.request.url)}</div>` : '';
  const tests = testsOf(r);
  const table = tests.length
    ? `<table class="tests"><thead><tr><th></th><th>Test</th><th>Error</th></tr></thead><tbody>${tests
        .map(
          (t) =>
            `<tr class="${t.passed ? 'pass' : 'fail'}"><td>${t.passed ? '✓' : '✗'}</td><td>${htmlText(t.name)}</td><td>${htmlText(t.error ?? '')}</td></tr>`,
        )
        .join('')}</tbody></table>`
    : '';
  return `<details class="result-row ${state}"><summary>${summary}</summary><div class="detail">${url}${table}</div></details>`;
}

export function buildHtmlReport(run: RunRecord, opts: { locale?: string } = {}): string {
  return joinPieces(htmlPieces(run, opts), '\n');
}

/** The page's lines, to be joined by newlines. */
export function* htmlPieces(run: RunRecord, opts: { locale?: string } = {}): Generator<string | null, void, undefined> {
  const results = run.results ?? [];
  const totals = runTotals(results);
  const iterations = iterationCountOf(run);
  const multi = iterations > 1;
  const name = htmlText(run.collectionName);
  let meta = `Environment: ${htmlText(run.environmentName)} &nbsp;·&nbsp; ${htmlText(localDateTime(runDate(run), opts.locale))}`;
  if (multi) meta += ` &nbsp;·&nbsp; ${iterations} iterations`;
  if (run.dataFileInfo?.name) meta += ` &nbsp;·&nbsp; ${htmlText(run.dataFileInfo.name)}`;
  const stat = (value: string | number, label: string, cls = '') =>
    `<div class="stat${cls ? ` ${cls}` : ''}"><div class="value">${value}</div><div class="label">${label}</div></div>`;
  yield* [
    '<!DOCTYPE html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="UTF-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1.0">',
    `<title>${name} — Run Report</title>`,
    `<style>${STYLE}</style>`,
    '</head>',
    '<body>',
    `<h1>${name}</h1>`,
    `<div class="meta">${meta}</div>`,
    `<div class="stats">${stat(totals.total, 'Total')}${stat(totals.passed, 'Passed', 'pass')}${stat(totals.failed, 'Failed', 'fail')}${stat(htmlDuration(totals.timeMs), 'Duration')}</div>`,
    `<div class="results">`,
  ];
  for (const r of results) yield resultRow(r, multi);
  yield* ['</div>', '</body>', '</html>', ''];
}
