// What every report reads from a run: counts, the tests of a result, names, and the number and
// file-name formats. No library here, so the HTML and JUnit writers stay small.
import type { RunRecord, RunResult, TestResultEntry } from '../types';

export type ReportFormat = 'pdf' | 'html' | 'junit';

export const isSuccessStatus = (status: number): boolean => status >= 200 && status <= 299;

export const statusOf = (r: RunResult): number => Number(r.response?.status ?? 0) || 0;
export const timeOf = (r: RunResult): number => Number(r.response?.time ?? 0) || 0;
export const sizeOf = (r: RunResult): number => Number(r.response?.size ?? 0) || 0;

export const resultPassed = (r: RunResult): boolean => isSuccessStatus(statusOf(r));

/** The tests of a result: its test-script result, else the one its response carries. */
export function testsOf(r: RunResult): TestResultEntry[] {
  const own = r.testResults?.tests;
  if (Array.isArray(own)) return own;
  const fromResponse = (r.response?.testResults as { tests?: unknown } | undefined)?.tests;
  return Array.isArray(fromResponse) ? (fromResponse as TestResultEntry[]) : [];
}

export const requestNameOf = (r: RunResult): string => {
  const name = r.request?.name;
  return typeof name === 'string' && name !== '' ? name : String(r.requestId ?? '');
};

export const methodOf = (r: RunResult): string => String(r.request?.method || 'GET').toUpperCase();

export interface RunTotals {
  total: number;
  passed: number;
  failed: number;
  timeMs: number;
  sizeBytes: number;
}

export function runTotals(results: readonly RunResult[]): RunTotals {
  let passed = 0;
  let timeMs = 0;
  let sizeBytes = 0;
  for (const r of results) {
    if (resultPassed(r)) passed++;
    timeMs += timeOf(r);
    sizeBytes += sizeOf(r);
  }
  return { total: results.length, passed, failed: results.length - passed, timeMs, sizeBytes };
}

/** Runs read back from the database hold a number; runs in memory a Date. */
export function runDate(run: Pick<RunRecord, 'timestamp'>): Date {
  const t = run.timestamp as unknown;
  const d = t instanceof Date ? t : new Date(typeof t === 'number' || typeof t === 'string' ? t : NaN);
  return Number.isNaN(d.getTime()) ? new Date(0) : d;
}

export const iterationCountOf = (run: Pick<RunRecord, 'iterationCount'>): number => Math.max(1, Number(run.iterationCount) || 1);

/** Date and time in the user's locale (a fixed locale only where a caller asks, e.g. tests). */
export const localDateTime = (d: Date, locale?: string): string => d.toLocaleString(locale);

// Number formats.

const fixed2 = (n: number) => n.toFixed(2);

export function pdfTime(ms: number): string {
  if (ms < 1000) return `${ms}ms`;
  if (ms < 60_000) return `${fixed2(ms / 1000)}s`;
  return `${fixed2(ms / 60_000)}m`;
}

export function pdfSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${fixed2(bytes / 1024)} KB`;
  return `${fixed2(bytes / 1_048_576)} MB`;
}

export const htmlDuration = (ms: number): string => (ms >= 1000 ? `${fixed2(ms / 1000)}s` : `${ms}ms`);

export const junitSeconds = (ms: number): string => (ms / 1000).toFixed(3);

export const kilobytes = (bytes: number): string => `${fixed2(bytes / 1024)} KB`;

// File names.

const UNSAFE = /[^a-zA-Z0-9]/gu;

export function pdfFileName(collectionName: string, date: Date): string {
  const base = String(collectionName ?? '').replace(UNSAFE, '_').replace(/_+/g, '_').replace(/^_/, '').replace(/_$/, '');
  return `${base || 'report'}_${date.toISOString().slice(0, 10)}.pdf`;
}

const plainBase = (collectionName: string) => String(collectionName ?? '').replace(UNSAFE, '_');

export const htmlFileName = (collectionName: string): string => `${plainBase(collectionName)}_run_report.html`;
export const junitFileName = (collectionName: string): string => `${plainBase(collectionName)}_run_report.xml`;

export function reportFileName(format: ReportFormat, run: Pick<RunRecord, 'collectionName' | 'timestamp'>): string {
  if (format === 'pdf') return pdfFileName(run.collectionName, runDate(run));
  return format === 'html' ? htmlFileName(run.collectionName) : junitFileName(run.collectionName);
}

export const REPORT_FILTERS: Record<ReportFormat, { name: string; extensions: string[] }[]> = {
  pdf: [{ name: 'PDF Files', extensions: ['pdf'] }],
  html: [{ name: 'HTML Files', extensions: ['html'] }],
  junit: [{ name: 'XML Files', extensions: ['xml'] }],
};

export const REPORT_MENU: { format: ReportFormat; label: string }[] = [
  { format: 'pdf', label: 'Export as PDF' },
  { format: 'html', label: 'Export as HTML' },
  { format: 'junit', label: 'Export as JUnit XML' },
];

export const EXPORTED_TEXT: Record<ReportFormat, string> = {
  pdf: 'Run report exported as PDF',
  html: 'Run report exported as HTML',
  junit: 'Run report exported as JUnit XML',
};

export const EXPORT_FAILED_TEXT = 'Failed to export run report';
